#include "playback/live_streams.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/sound_name.h"
#include "playback/stream_alarms.h"
#include "playback/video_windows.h"
#include "platform/dshow/stream_notice.h"
#include "platform/win32/win32.h"
#include "state/service_information.h"
#include "state/shell.h"
#include "state/service_name.h"
#include "state/stream_coding.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameName(const ProgramEntry& a, const ProgramEntry& b)
{
    return a.nameLength != 0 && a.nameLength == b.nameLength && std::memcmp(a.name, b.name, a.nameLength) == 0;
}

bool IsVideoIndex(int streamIndex)
{
    return streamIndex < FirstAudioStreamIndex;
}

// The stream indexes of one kind: 0 and 1, or 2 to 21.
int FirstIndexOfKind(bool video)
{
    return video ? 0 : FirstAudioStreamIndex;
}

int EndIndexOfKind(bool video)
{
    return video ? FirstAudioStreamIndex : StreamIndexCount;
}

// Whether `taken` already holds a following onto this stream.
bool Taken(const std::vector<StreamFollowing>& taken, int entry, int stream)
{
    return std::any_of(taken.begin(), taken.end(),
                       [&](const StreamFollowing& f) { return f.newEntry == entry && f.newStream == stream; });
}

// The stream of the new record that carries the old one, or -1.
SHORT FollowStream(const ProgramEntry& old, SHORT e, const ProgramEntry& fresh, int freshIndex,
                   const std::vector<StreamFollowing>& taken)
{
    const bool video = IsVideoIndex(e);
    const int first = FirstIndexOfKind(video), end = EndIndexOfKind(video);
    auto free = [&](int s) { return fresh.streamPid[s] != 0 && !Taken(taken, freshIndex, s); };
    // The same coding, and for a sound the same language.
    auto alike = [&](int s) {
        return StreamCoding(fresh, s) == StreamCoding(old, e) &&
               (video || std::memcmp(fresh.audioLanguage[s - FirstAudioStreamIndex],
                                     old.audioLanguage[e - FirstAudioStreamIndex], AudioLanguageBytes) == 0);
    };
    for (int s = first; s < end; ++s)
        if (free(s) && fresh.streamPid[s] == old.streamPid[e])
            return static_cast<SHORT>(s);
    if (free(e) && alike(e))
        return e;
    for (int s = first; s < end; ++s)
        if (free(s) && alike(s))
            return static_cast<SHORT>(s);
    return -1;
}

std::string NameOf(const ProgramEntry& entry)
{
    return std::string(entry.name, entry.nameLength);
}

// The window of a video that is gone says why, in place of its last picture.
void ShowStreamNotice(HWND window, const std::string& text)
{
    STREAM_NOTICE notice{};
    std::strncpy(notice.text, text.c_str(), sizeof notice.text - 1);
    COPYDATASTRUCT data{StreamNoticeCopyData, sizeof notice, &notice};
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(MainWindow), reinterpret_cast<LPARAM>(&data));
}

// A stream that is gone stops: its graph is handed nothing more. A sound is
// released at once; a video keeps its window (and slot and cell) with the
// reason in it, without a tree item, until the window is closed.
void RetireStream(SHORT slot, bool video, WORD pid, const std::string& reason)
{
    if (!video) {
        ReleaseSlot(slot);
        return;
    }
    MapStreamPid(StreamSlotTable[slot], StreamPidNone, pid);
    VideoWindowTable.treeItem[slot] = -1;
    if (VideoWindowTable.window[slot] != nullptr)
        ShowStreamNotice(VideoWindowTable.window[slot], reason);
}

// A sound that moved to another PID starts again there in a graph of its own:
// a fresh graph is heard within some 50 ms from the group's cache, where the
// old one, moved, went silent for seconds. Without a graph (the build said
// why) the stream is idle.
void RestartSound(ProgramEntry& entry, int entryIndex, SHORT streamIndex, const std::vector<std::string>& names)
{
    ReleaseSlot(entry.playingSlot[streamIndex]);
    entry.playingSlot[streamIndex] = 0;
    if (BuildStreamGraph(entry.streamPid[streamIndex], AudioStreamKind, StreamCoding(entry, streamIndex)) == E_FAIL)
        return;
    StreamSlotTable[LastAllocatedSlot]->Run();
    NameSoundStream(LastAllocatedSlot, ProgramDisplayName(entry, entryIndex, names), entry, streamIndex);
    entry.playingSlot[streamIndex] = static_cast<BYTE>(LastAllocatedSlot);
}

}  // namespace

int FollowProgramme(const ProgramEntry& old, const ProgramEntry* fresh, int freshCount)
{
    int named = -1, namedCount = 0, numbered = -1;
    for (int i = 0; i < freshCount; ++i) {
        const bool sameNumber = fresh[i].programNumber == old.programNumber;
        if (sameNumber && SameName(fresh[i], old))
            return i;
        if (SameName(fresh[i], old)) {
            named = i;
            ++namedCount;
        }
        if (sameNumber)
            numbered = i;
    }
    return namedCount == 1 ? named : numbered;
}

std::vector<StreamFollowing> FollowPlayingStreams(const ProgramEntry* old, int oldCount, const ProgramEntry* fresh,
                                                  int freshCount)
{
    std::vector<StreamFollowing> followings;
    for (int p = 0; p < oldCount; ++p) {
        const int n = FollowProgramme(old[p], fresh, freshCount);
        for (SHORT e = 0; e < StreamIndexCount; ++e) {
            if (old[p].playingSlot[e] == 0)
                continue;
            StreamFollowing following{p, e, -1, -1, {}};
            const SHORT s = n >= 0 ? FollowStream(old[p], e, fresh[n], n, followings) : -1;
            if (n < 0)
                following.reason = "Programme " + NameOf(old[p]) + " gone from the PAT";
            else if (s < 0)
                following.reason = "Stream gone from the PMT of " + NameOf(old[p]);
            else
                following.newEntry = n, following.newStream = s;
            followings.push_back(following);
        }
    }
    return followings;
}

void MovePlayingStreams(const ProgramEntry* old, ProgramEntry* fresh, const std::vector<StreamFollowing>& followings,
                        const std::vector<std::string>& names)
{
    for (const StreamFollowing& f : followings) {
        const ProgramEntry& before = old[f.oldEntry];
        const SHORT slot = before.playingSlot[f.oldStream];
        const WORD pid = before.streamPid[f.oldStream];
        if (f.newEntry < 0) {
            UnwatchStreamAlarms(slot);
            RetireStream(slot, IsVideoIndex(f.oldStream), pid, f.reason);
            continue;
        }
        ProgramEntry& after = fresh[f.newEntry];
        after.playingSlot[f.newStream] = static_cast<BYTE>(slot);
        if (after.streamPid[f.newStream] != pid && IsVideoIndex(f.oldStream))
            MapStreamPid(StreamSlotTable[slot], after.streamPid[f.newStream], pid);
        else if (after.streamPid[f.newStream] != pid)
            RestartSound(after, f.newEntry, f.newStream, names);
        FollowStreamAlarms(slot, after.playingSlot[f.newStream], after.programNumber, after.streamPid[f.newStream]);
    }
}

void ReleaseRetiredVideo(HWND window)
{
    const int slot = FindVideoSlot(window);
    if (slot <= 0 || VideoWindowTable.treeItem[slot] >= 0)
        return;
    ReleaseSlot(static_cast<SHORT>(slot));
    VideoWindowTable.window[slot] = nullptr;
    VideoWindowTable.treeItem[slot] = 0;
}
