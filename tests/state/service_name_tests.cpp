// Program names decoded from their DVB character tables. The expected texts
// are the characters of each table's code chart, written out in UTF-8.
#include "state/service_name.h"
#include "state/service_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks how service names sent as DVB bytes become UTF-8 text: DecodeServiceName runs over a
// table of byte strings, and ProgramDisplayName over program records built by EntryNamed.
// ProgramDisplayName also depends on CurrentServiceNames, a list shared between tests and indexed
// by its second argument, so the tests that call it set or clear that list first.
struct NameCase {
    const char* name;
    // A std::string because some names contain zero bytes, which would end a C string early.
    std::string bytes;  // service_name as sent
    std::string shown;  // UTF-8
};

// Rows with a zero byte pass their length explicitly, and it must match the literal: the ISO
// 8859-2 row has 3 selector bytes and 8 of text, hence 11. Literals are split after an escape
// where a hex digit follows, since "\xC2el" would read the e as part of the escape.
const NameCase NameCases[] = {
    {"default table, ASCII", "BBC One", "BBC One"},
    {"default table, ISO 6937 diacritics before their letters",
     "T\xC2"
     "el\xC2"
     "e 5",
     "T\xC3\xA9l\xC3\xA9 5"},
    {"emphasis on and off dropped", "\x86Rai\x87 News", "Rai News"},
    {"line break as a space",
     "News\x8A"
     "24",
     "News 24"},
    {"0x05 ISO 8859-9",
     "\x05TRT \xDE"
     "ampiyon",
     "TRT \xC5\x9E"
     "ampiyon"},
    {"0x05 with ASCII only", "\x05Rai 1", "Rai 1"},
    {"0x01 ISO 8859-5", "\x01\xBF\xD5\xE0\xD2\xEB\xD9", "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9"},
    {"0x03 ISO 8859-7", "\x03\xC5\xD1\xD4 1", "\xCE\x95\xCE\xA1\xCE\xA4 1"},
    {"0x0B ISO 8859-15",
     "\x0B"
     "Euro\xA4",
     "Euro\xE2\x82\xAC"},
    {"0x10 0x0002 ISO 8859-2",
     std::string("\x10\x00\x02TVP \xA3\xF3"
                 "d\xBC",
                 11),
     "TVP \xC5\x81\xC3\xB3"
     "d\xC5\xBA"},
    {"0x10 of a part that does not exist",
     std::string("\x10\x00\x0C"
                 "ABC",
                 6),
     "ABC"},
    {"0x10 cut short", std::string("\x10\x00", 2), ""},
    {"0x11 UCS-2",
     std::string("\x11\x00"
                 "A\x04\x1F",
                 5),
     "A\xD0\x9F"},
    {"0x11 line break and emphasis",
     std::string("\x11\x00"
                 "a\xE0\x8A\x00"
                 "b\xE0\x86",
                 9),
     "a b"},
    {"0x11 cut in a character",
     std::string("\x11\x00"
                 "A\x04",
                 4),
     "A"},
    {"0x12 KS X 1001", "\x12\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},
    {"0x13 GB2312", "\x13\xD6\xD0\xD1\xEB", "\xE4\xB8\xAD\xE5\xA4\xAE"},
    // The Big5 subset of ISO/IEC 10646 comes as 2-byte characters (as a
    // Taiwanese multiplex names its service), not as Big5 bytes.
    {"0x14 Big5 subset of ISO/IEC 10646",
     std::string("\x14\x83\xEF\x89\x96\x00"
                 "C\x00"
                 "T\x00"
                 "S",
                 11),
     "\xE8\x8F\xAF\xE8\xA6\x96"
     "CTS"},
    {"0x15 UTF-8",
     "\x15"
     "Caf\xC3\xA9",
     "Caf\xC3\xA9"},
    {"reserved selector",
     "\x0C"
     "ABC",
     "ABC"},
    {"0x1F and its encoding_type_id",
     "\x1F\x01"
     "ABC",
     "ABC"},
    {"a selector alone", "\x15", ""},
    {"other control codes",
     "A\x1B"
     "B\x7F"
     "C",
     "ABC"},
};

TEST(ServiceName, EachCharacterTableIsDecodedAndItsSelectorNeverShows)
{
    for (const NameCase& c : NameCases) {
        SCOPED_TRACE(c.name);
        // The size is passed along, so zero bytes inside a UCS-2 name reach the decoder.
        EXPECT_EQ(DecodeServiceName(c.bytes.data(), c.bytes.size()), c.shown);
    }
}

// The bytes must fit into the name array of the record, and their count into a BYTE.
ProgramEntry EntryNamed(const std::string& bytes, WORD programNumber)
{
    // Zeroing the record leaves a terminator behind a name shorter than the array, which reading
    // entry.name as a C string further down relies on.
    ProgramEntry entry{};
    entry.programNumber = programNumber;
    entry.nameLength = static_cast<BYTE>(bytes.size());
    std::memcpy(entry.name, bytes.data(), bytes.size());
    return entry;
}

TEST(ServiceName, ProgramsAreShownByTheirDecodedNameOrTheirNumber)
{
    // Names left by another test could otherwise be taken for index 0.
    CurrentServiceNames.clear();
    // A UCS-2 name holds zero bytes: its length counts, not its first zero.
    EXPECT_EQ(ProgramDisplayName(EntryNamed(std::string("\x11\x00"
                                                        "A\x00"
                                                        "B",
                                                        5),
                                            1),
                                 0),
              "AB");
    EXPECT_EQ(ProgramDisplayName(EntryNamed("Unknown", 2), 0), "Unknown");
    // A lone selector has a length but decodes to nothing, and is shown as "Unknown"; only the
    // zero-length names below fall back to the program number.
    EXPECT_EQ(ProgramDisplayName(EntryNamed("\x15", 3), 0), "Unknown");
    // No SDT named the program.
    EXPECT_EQ(ProgramDisplayName(EntryNamed("", 513), 0), "Program 513");
    // The largest WORD, which would show as -1 if the number were treated as signed 16-bit.
    EXPECT_EQ(ProgramDisplayName(EntryNamed("", 65535), 0), "Program 65535");
    // The record keeps its bytes as sent.
    const ProgramEntry entry = EntryNamed("\x05Rai 1", 4);
    EXPECT_EQ(ProgramDisplayName(entry, 0), "Rai 1");
    // The selector byte is still in front after the name was displayed, so decoding did not write
    // into the record.
    EXPECT_EQ(std::string(entry.name), "\x05Rai 1");
}

TEST(ServiceName, TheWholeNameBesideTheRecordIsShownWhereItBeginsWithTheRecordsBytes)
{
    // 44 bytes in all: the selector, 40 letters and " HD". The case needs this to exceed
    // ProgramNameMaxLength, so that the record loses the end.
    const std::string whole = "\x05" + std::string(40, 'N') + " HD";
    const ProgramEntry cut = EntryNamed(whole.substr(0, ProgramNameMaxLength), 1);
    // The second name shares only the selector with the record, so matching that first byte alone
    // must not be enough.
    CurrentServiceNames = {whole, "\x05Another programme's name, long enough"};
    EXPECT_EQ(ProgramDisplayName(cut, 0), whole.substr(1));
    // Another record's whole name, or none at that index: the record's bytes.
    EXPECT_EQ(ProgramDisplayName(cut, 1), whole.substr(1, ProgramNameMaxLength - 1));
    // Index 2 is one past the two names in the list.
    EXPECT_EQ(ProgramDisplayName(cut, 2), whole.substr(1, ProgramNameMaxLength - 1));
    // A negative index has to be caught before the list is accessed.
    EXPECT_EQ(ProgramDisplayName(cut, -1), whole.substr(1, ProgramNameMaxLength - 1));
    CurrentServiceNames.clear();
}

}  // namespace
