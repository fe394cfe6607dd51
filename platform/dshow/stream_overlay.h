// The stream information overlay of the video renderer's window, an addition
// of this platform: the key "i" in the window shows it in the top-left corner
// and hides it again (hidden at first). The renderer fills in what its graph
// knows (picture size, frame rate, bitrate and continuity errors of the
// stream's PID, pictures shown and dropped); what only the program knows it
// sends the window once, as WM_COPYDATA with dwData StreamOverlayCopyData and
// a STREAM_OVERLAY_TEXT (the window copies it).
#pragma once

#include "platform/win32/user.h"

inline constexpr DWORD_PTR StreamOverlayCopyData = 0x51564931;  // "QVI1"

// Zero-terminated UTF-8 texts; an empty one leaves its line out.
struct STREAM_OVERLAY_TEXT {
    char coding[16];   // the video coding: "MPEG-2", "H.264", "HEVC"
    char decoder[32];  // the decoder chosen for the stream
    char now[160];     // the programme now on: its times, then its title
    char next[160];    // the one after it
};
