// The common dialog for choosing a file to open (comdlg32), as a modal GTK
// file chooser.
#pragma once

#include "platform/win32/types.h"

#define OFN_HIDEREADONLY 0x00000004u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of a description and its patterns ("Lists\0*.m3u;*.m3u8\0"),
    // ended by an empty description.
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // from 1; 0 takes the first pair
    LPSTR lpstrFile;     // in: where the chooser starts (may be empty); out: the full path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;     // out: where the name begins in lpstrFile
    WORD nFileExtension;  // out: where the extension begins, 0 without one
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};

// Modal on the owner, as a message box is. TRUE with the chosen file's path
// in lpstrFile; FALSE when the user cancelled or the path does not fit.
BOOL GetOpenFileNameA(OPENFILENAMEA* choice);

// Private to the platform layer: while a hook is set, GetOpenFileNameA calls
// it instead of showing the chooser (tests answer for the user).
using OpenFileNameHook = BOOL (*)(OPENFILENAMEA* choice);
void SetOpenFileNameHook(OpenFileNameHook hook);
