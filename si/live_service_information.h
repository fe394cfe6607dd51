// Live service information (an extension): after a Connect the player keeps
// reading the PAT, the PMTs, the SDT and the EIT present/following of the
// connected group from its receiver (IGstLiveTables, which the group's shared
// socket keeps), and takes each new version into the program table and the
// tree in place: programmes added, removed or renamed, streams added, removed
// or moved to other PIDs, now and next. The playing streams follow
// (playback/live_streams.h).
//
// A reading is taken once the PAT, every PMT it names and, where the group had
// one, the SDT are all there, or once it has stayed short of a PMT for
// IncompleteReadingWait (a PMT that never comes leaves its programme without
// streams, as in the scan) or of the SDT for the scan's SdtTimeLimit. While a
// channel list is open nothing is followed.
#pragma once

#include "platform/win32/types.h"

constexpr UINT LiveTablesPoll = 200;           // ms between looks at the group's tables
constexpr DWORD IncompleteReadingWait = 1000;  // ms

// From the end of a completed scan until the next scan or list: a timer of
// the user-interface thread looks at the tables every LiveTablesPoll.
void StartFollowingServiceInformation();
void StopFollowingServiceInformation();

// One look (what the timer does): a new reading of the tables, when they
// have changed, taken into the program table, the tree and the playing
// streams.
void FollowServiceInformation();
