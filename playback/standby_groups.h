// Groups kept joined while the tree shows their programs, so that a stream
// started there begins at once from the group's GOP cache, also minutes after
// the scan (an extension). Each is held by a graph of its receiver alone,
// which takes no packet; outside the slot table.
//
// The bound on the network's bandwidth: after a Connect, the one group whose
// programs the tree lists; with a channel list, the list entries just before
// and after the one whose stream was started last (two groups beside those
// that play). "Keep Channels Ready" in the pop-up menu switches it off (it is
// on at every start, and not saved).
#pragma once

#include "state/channel_list.h"

#include <vector>

constexpr WORD KeepChannelsReadyCommand = 181;

// 1 while "Keep Channels Ready" is marked. Changed by its command only.
extern BYTE KeepChannelsReady;

// Keeps exactly these groups joined (none while KeepChannelsReady is 0):
// those held already and still wanted stay as they are.
void KeepGroupsJoined(const std::vector<GroupOrigin>& groups);
// The group of the NetworkSettings, whose programs a Connect has listed.
void KeepConnectedGroupJoined();
// The open list's entries before and after `channel` (one entry at each end).
void KeepNeighboursJoined(int channel);
// The receiver filter of the group kept joined first, null when none is (not
// a reference of its own: valid while the group is kept).
IBaseFilter* FirstKeptGroupReceiver();
// The groups kept joined now, in the order asked (for tests).
std::vector<GroupOrigin> GroupsKeptJoined();
