// Builds, in a new slot, the complete graph for one stream: the receiver and
// the demultiplexer, then
//  - video (kind 0): the chosen video decoder, rendered to the video renderer;
//  - audio (kind 1): the chosen audio decoder and the DirectSound renderer;
//  - information (kind 10): the MPEG-2 Sections and Tables filter.
// The graph is not run; on success the caller finds it in LastAllocatedSlot.
#pragma once

#include "graph/stream_graph.h"
#include "platform/win32/types.h"
#include "state/channel_list.h"

constexpr SHORT VideoStreamKind = 0;
constexpr SHORT AudioStreamKind = 1;
constexpr SHORT InformationStreamKind = 10;

// S_OK: the graph is complete and stopped in slot LastAllocatedSlot.
// E_FAIL: the user has been shown a message and no slot is left taken by the
// build; when a carried filter module could not be installed the main window
// has been destroyed as well, which ends the program. The PID is not used
// for the information graph. A kind other than 0, 1 and 10, or a decoder
// choice outside 0 to 2, fails at once, silently and without taking a slot.
// `coding`, the stream_type that names the stream's coding (StreamCoding,
// state/stream_coding.h), types the demultiplexer pin: MPEG-1/2 video and
// MPEG audio (and 0) as the chosen decoder's entry says, H.264, HEVC, AAC in
// ADTS or LATM, AC-3 and enhanced AC-3 by a pin kind of their own. It is not
// used for the information graph. `origin`, where given, is the group the
// receiver joins instead of the NetworkSettings': a channel list's program.
HRESULT BuildStreamGraph(LONG pid, SHORT streamKind, BYTE coding = 0, const GroupOrigin* origin = nullptr);

// The information graph of one of a channel list's groups, built into
// `graph` (no slot) off the user-interface thread: no message is shown and no
// module installed (a BuildStreamGraph of the user-interface thread installs
// them first). E_FAIL leaves a half-built graph for its owner to destroy.
HRESULT BuildGroupInformationGraph(StreamGraph* graph, const GroupOrigin& origin);

// A graph of the group's receiver alone, selecting no PID: run, it keeps the
// group joined and its GOP cache warm, and is handed no packet. Quiet, as
// BuildGroupInformationGraph.
HRESULT BuildReceiverGraph(StreamGraph* graph, const GroupOrigin& origin);

// Moves a playing stream's graph to another PID, `pid` (the demultiplexer
// pin's map is replaced; the stream goes on from the new PID's first
// random-access point, which the group's cache holds), or, with
// StreamPidNone, maps none: the graph stays as it is and is handed nothing
// more. E_FAIL when the graph has no demultiplexer pin.
constexpr LONG StreamPidNone = -1;
HRESULT MapStreamPid(StreamGraph* graph, LONG pid, LONG mappedPid);
