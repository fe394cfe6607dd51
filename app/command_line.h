// The command line (an extension: the program of the Parts reads none) and the
// channel lists it starts the player on.
//
//   quovanel [--adapter ADDRESS] [LIST.m3u | URL...]
//
// A list file (a path, or a file:// URI as desktops pass it) or multicast URLs
// (udp://@GROUP:PORT, rtp://@GROUP:PORT, udp://SOURCE@GROUP:PORT) start the
// player on that channel list instead of the network settings dialog; without
// arguments it opens the list that was open at its last exit ("quol.m3u"),
// else starts as the Parts say, with the dialog. The entries are joined on the
// adapter saved in "quol.ini" unless --adapter gives another (an IPv4 address
// of one of the machine's interfaces, or localhost).
#pragma once

#include "platform/win32/types.h"
#include "state/m3u_reader.h"

#include <optional>
#include <string>
#include <vector>

constexpr WORD OpenChannelListCommand = 180;

struct StartArguments {
    std::optional<DWORD> adapter;  // --adapter, network byte order
    std::string listFile;          // absolute
    std::vector<std::string> urls;
    std::string problem;  // what cannot be taken; the message names it
};

// The arguments after the program's path, as CommandLineToArgvW splits a
// command line the Windows shell formed (GetCommandLineA).
std::vector<std::string> SplitCommandLine(const char* commandLine);

// What the arguments ask for; a relative list path is taken from the current
// directory.
StartArguments ReadStartArguments(const std::vector<std::string>& arguments);

// Read by the entry point from GetCommandLineA, before it changes to the
// program's folder; used by the start-up sequence and "Open Channel List...".
extern StartArguments CommandLineArguments;

// The start-up's channel list: the arguments', else the one remembered at
// the last exit. Its problems are told in messages. True when a list is
// open (and the dialog is not to open).
bool OpenStartChannelList();

// "Open Channel List...": a list file chosen in a file chooser; the tree
// stays as it was when the user cancels or the list has nothing to play.
void ChooseChannelList(HWND owner);
