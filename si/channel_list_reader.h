// A channel list opened in the player. Opening it stops every stream and
// clears the tree, as Connect does; then all its groups are read side by
// side (GroupReaders, a bounded number of joins at once) off the
// user-interface thread, and the tree fills on that thread as groups answer,
// while the main window shows how far it is ("Reading 37 of 120 groups"). A
// group that sends nothing within its wait is listed by the list's name with
// "(no signal)" (or "(cannot join: REASON)" when the system refused the join),
// and is read again when its item is selected.
#pragma once

#include "platform/win32/user.h"
#include "si/group_reader.h"
#include "state/channel_list.h"

#include <string>
#include <vector>

// What a group's reading puts in the list's tree for its entry `channel`
// (named `listName` in the list): its programs in PAT order, or the one
// stand-in of a group that sent nothing or could not be joined.
std::vector<ListedProgram> ListedProgramsOf(int channel, const std::string& listName, const GroupReading& reading);

// Posted to the main window by the reading threads as groups answer.
constexpr UINT WM_CHANNEL_GROUPS_READ = WM_APP + 0x20;

// Opens the list, read on the adapter given (IPv4, network byte order). The
// carried filter modules are installed first where missing, on this thread,
// as the first Connect does.
void OpenChannelList(const std::vector<ChannelListEntry>& channels, DWORD adapter);
// Ends the reads under way at once and forgets the list (Connect and the
// shutdown); the tree stays as it is.
void CloseChannelList();
// WM_CHANNEL_GROUPS_READ: the programs of the groups that answered go into
// the tree.
void TakeChannelGroupReadings();
// When the tree's selection is a silent group's item, reads the group again.
void ReadSelectedChannelAgain();
