// The form of an RT_DIALOG resource in this layer: a readable structure in
// place of the packed binary template. Positions and sizes are dialog units.
#pragma once

#include "platform/win32/types.h"

struct DialogItemTemplate {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
    const char* className;  // "BUTTON", "STATIC", ...
    const char* text;
};

struct DialogTemplate {
    DWORD style;  // WS_* | DS_*
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* title;
    // DS_SETFONT: the font the template names. Dialog units are converted with
    // fixed base units whatever the font (dialog.cpp).
    const char* fontName;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    const DialogItemTemplate* items;
    int itemCount;
};
