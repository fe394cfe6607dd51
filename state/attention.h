// The message of a failure the user can act on and retry, as the stream graph
// assembly and the program table reader show it.
#pragma once

#include "platform/win32/types.h"

// A modal message box without owner: the text, the caption "Attention!" and
// the single button OK.
void ShowAttention(LPCSTR text);
