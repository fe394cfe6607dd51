/*
 * Reads one whole scan from the given filter into a fresh table and turns a broken record into a
 * trap, which a fuzzer sees as a crash.
 */
#include "tests/si/reader_fuzz_check.h"

#include "platform/win32/text.h"
#include "si/program_table.h"
#include "state/service_name.h"
#include "tests/si/message_capture.h"

void ReadAndCheckServiceInformation(IBaseFilter* sectionsFilter)
{
    MessageCapture messages;
    ProgramTable table(sectionsFilter);
    // Only E_FAIL ends the run here; other results go on.
    if (table.ReadPat() == E_FAIL)
        return;
    table.ReadSdt();
    for (int i = 0; i < table.entryCount; ++i)
        table.ReadPmt(table.entries[i].pmtPid, static_cast<WORD>(i));
    for (int i = 0; i < table.entryCount; ++i) {
        if (table.entries[i].nameLength > ProgramNameMaxLength || table.entries[i].name[ProgramNameMaxLength] != 0)
            __builtin_trap();
        const std::string shown = ProgramDisplayName(table.entries[i], i);
        // With no output buffer the call just measures, returning 0 for invalid bytes.
        if (shown.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, shown.data(),
                                                 static_cast<int>(shown.size()), nullptr, 0) == 0)
            __builtin_trap();
    }
}
