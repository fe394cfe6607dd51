// What the playback tests with real graphs share: a stand-in for the main
// window (the tree's selection changes toggle, the commands go to the main
// window's command branch), the network settings of a test group, the tree
// and the video cells, and the look-ups of tree items by their texts.
#pragma once

#include "tests/platform/dshow/network_test_support.h"

#include "platform/win32/win32.h"

#include <string>

// Registers the decoder, receiver and demultiplexer modules, points the
// NetworkSettings at the group and makes the stand-in main window (of the
// window class named), the tree and the cells.
void SetUpStandInPlayer(const Group& group, const char* windowClass);
// Destroys what SetUpStandInPlayer made, after every slot is released.
void TearDownStandInPlayer();

// The item index of the program item with that text, or of its stream item at
// the stream index; -1 when there is none.
int TreeItemOf(const std::string& programme, int streamIndex = -1);
// Selects the item (as a click does) and carries out what that posted.
void SelectTreeItem(int item);
std::string WindowTitle(HWND window);
