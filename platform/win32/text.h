// Code pages of the Windows layer: conversion between multi-byte text in a
// code page and wide text, backed by iconv.
//
// The layer's ANSI code page is UTF-8 (as Windows' UTF-8 code page), so the
// "A" functions take UTF-8; a byte sequence that is not valid UTF-8 is read as
// Windows-1252 wherever text reaches the screen, so the toolkit never receives
// invalid UTF-8.
//
// WCHAR is 32 bits on this platform: wide text holds one WCHAR per character
// (UTF-32), not UTF-16 as on Windows. Code page 1201 reads UTF-16 big-endian
// input all the same.
#pragma once

#include "platform/win32/types.h"

#define CP_ACP 0u
#define CP_UTF8 65001u

// Code pages the layer knows besides the two above: 1252 (Windows-1252),
// 20269 (ISO/IEC 6937), 28591 to 28606 (ISO/IEC 8859-1 to 8859-16), 1200 and
// 1201 (UTF-16 little- and big-endian), 936 (GBK), 20936 (GB2312), 949
// (Korean), 950 (Big5).

#define MB_ERR_INVALID_CHARS 0x00000008u

#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

UINT GetACP();

// byteCount -1: the text ends at its zero byte, which is converted too. With
// wideCount 0 the number of WCHARs needed is returned and nothing is written.
// A sequence that is not valid in the code page becomes U+FFFD, or fails the
// call with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS. Returns
// the WCHARs written, 0 on failure (GetLastError tells why).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR wide, int wideCount);

// The reverse. A character the code page cannot hold becomes defaultChar (a
// one-byte text; "?" when null) and sets *usedDefaultChar; for UTF-8 both must
// be null, and a value that is no character becomes U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR text, int byteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
