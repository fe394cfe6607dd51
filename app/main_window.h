// The application shell: the entry point, the main window, its start-up
// sequence and its shutdown.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "state/shell.h"

// Control ids of the main window's children.
constexpr int ChannelTreeId = 113;
constexpr int MinimiseButtonId = 114;
constexpr int CloseButtonId = 115;

// The entry point: runs the program and returns its exit code (always 0).
// The previous instance is not used; the command line only for its channel
// list (app/command_line.h, an extension).
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
// Sets the working directory to the program's folder, found in the command line.
void ChangeToProgramDirectory();
// The directory ChangeToProgramDirectory takes from a command line: the text
// before the last '/' without its first character (the opening quote), or,
// without a '/', the command line without its first and last character.
std::string ProgramDirectoryOf(const char* commandLine);
// The start-up sequence; returns 1 after the start-up dialog has closed.
int InitMainWindow();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
