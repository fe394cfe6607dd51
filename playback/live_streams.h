// The playing streams through a change of the group's service information (an
// extension): after the scan the player keeps reading the PAT, the PMTs, the
// SDT and the EIT present/following of the connected group
// (si/live_service_information.h), and each new reading replaces the records
// of the current program table. A playing stream follows its programme into
// the new records: it keeps playing where its PID stays, moves to the new PID
// where the PMT moved it, and stops where it is gone, its video window saying
// why.
#pragma once

#include "state/program_entry.h"

#include <string>
#include <vector>

constexpr WORD ReleaseRetiredVideoCommand = 178;

// Where a playing stream of the old records is found in the new ones: the
// entry and stream index, or -1 for both when it is gone (then `reason` says
// why, in the words its window shows).
struct StreamFollowing {
    int oldEntry;
    SHORT oldStream;
    int newEntry;
    SHORT newStream;
    std::string reason;
};

// The programme of an old record among the new ones: the one of the same
// program_number and name; else the only one of that name (the service moved
// to another program_number, or came back in another multiplex); else the one
// of that program_number (renamed). -1 when none is.
int FollowProgramme(const ProgramEntry& old, const ProgramEntry* fresh, int freshCount);

// Every playing stream of `old` (playingSlot set) in the new records. A stream
// is found by its PID among the streams of its kind (video or audio); else
// its stream index carries a stream alike (the PMT moved it): of the same
// coding and, for a sound, the same language; else the first stream alike
// not found already. Pure: the records are not changed.
std::vector<StreamFollowing> FollowPlayingStreams(const ProgramEntry* old, int oldCount, const ProgramEntry* fresh,
                                                  int freshCount);

// Moves the playing streams into `fresh` (which has no stream playing; its
// whole service names `names`) as `followings` say: their playingSlot set
// there; a video that moved to another PID has its graph mapped to it, a
// sound starts again there; those gone stop: a sound at once, a video keeps
// its window, which shows the reason until it is closed (then
// ReleaseRetiredVideo).
void MovePlayingStreams(const ProgramEntry* old, ProgramEntry* fresh, const std::vector<StreamFollowing>& followings,
                        const std::vector<std::string>& names);

// The video window's slot released, once the window of a stream that is gone
// has been closed (WM_COMMAND ReleaseRetiredVideoCommand, lParam the window).
void ReleaseRetiredVideo(HWND window);
