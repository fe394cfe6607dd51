/*
 * Shows a text in a message box and returns only once the user closes it; other windows stay
 * enabled meanwhile.
 */
#include "state/attention.h"

#include "platform/win32/user.h"

void ShowAttention(LPCSTR text)
{
    MessageBoxA(nullptr, text, "Attention!", MB_OK);
}
