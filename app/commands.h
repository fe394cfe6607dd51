// The main window's commands and input: the branches of MainWindowProc for
// WM_COMMAND, WM_CONTEXTMENU, WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_CLOSE,
// WM_SIZE and WM_NOTIFY, and the check marks of the decoder menus. Each
// branch returns the message's result.
#pragma once

#include "platform/win32/types.h"

// Commands of the pop-up menu (first submenu of menu 132).
constexpr WORD NetworkSettingsCommand = 134;
constexpr WORD ExitCommand = 136;
constexpr WORD AudioCyberLinkCommand = 139;
constexpr WORD AudioMoonlightCommand = 140;
constexpr WORD AudioInterVideoCommand = 141;
constexpr WORD VideoCyberLinkCommand = 142;
constexpr WORD VideoInterVideoCommand = 143;
constexpr WORD VideoElecardCommand = 144;
constexpr WORD VideoDesktopCommand = 158;
constexpr WORD AboutCommand = 161;
// An extension: the "Video Grid" submenu, grids of 1, 4, 9, 16 and 36 cells.
constexpr WORD VideoGrid1Command = 171;
constexpr WORD VideoGrid4Command = 172;
constexpr WORD VideoGrid9Command = 173;
constexpr WORD VideoGrid16Command = 174;
constexpr WORD VideoGrid36Command = 175;

// 1 while "Video Desctop " is marked: minimising the main window leaves the
// video windows on the desktop. Changed by command 158 only; not saved.
extern BYTE KeepVideoOnDesktop;

// Move the check mark of one decoder submenu of MainMenu to the item.
void CheckVideoDecoderItem(UINT command);
void CheckAudioDecoderItem(UINT command);
// The same for the "Video Grid" submenu.
void CheckVideoGridItem(UINT command);

LRESULT OnMainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowContextMenu(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowKeyDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowChar(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowClose(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowSize(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnMainWindowNotify(HWND window, WPARAM wParam, LPARAM lParam);

// Hands one of the eight messages above to its branch and stores its result;
// false for any other message.
bool OnMainWindowInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
