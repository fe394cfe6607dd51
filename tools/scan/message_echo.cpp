/*
 * Hooks the message box call so that each box becomes one stderr line, caption first, and the
 * caller gets IDOK without waiting.
 */
#include "tools/scan/message_echo.h"

#include "platform/win32/msgbox.h"
#include "platform/win32/user.h"

#include <cstdio>
#include <string>

namespace {

int EchoMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::string line = text != nullptr ? text : "";
    // A "\r\n" pair becomes two spaces.
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", line.c_str());
    return IDOK;
}

}  // namespace

void EchoMessageBoxesToStderr()
{
    SetMessageBoxHook(EchoMessageBox);
}
