// What the program tells a video window for its stream information overlay
// (platform/dshow/stream_overlay.h): the stream's coding, the decoder chosen
// for it and the programmes now and next of its program.
#pragma once

#include "state/program_entry.h"
#include "state/service_information.h"

#include <optional>
#include <string>

// "HH:MM–HH:MM" in local time, the end being start + duration (the next day's
// time past midnight); only the start when the duration is undefined, empty
// when the start is.
std::string ProgrammeTimesText(const ProgrammeEvent& event);

// Times, title and the running status in brackets where it is not the usual
// one (running now, not running next; undefined either way): "20:00–21:30
// News", "21:30–23:00 Film (pausing)". Empty without an event.
std::string ProgrammeText(const std::optional<ProgrammeEvent>& event, bool following = false);

// Sends the window of the slot (VideoWindowTable) the overlay texts of the
// video stream at streamIndex of the entry, which the slot has just started
// playing with the current VideoDecoderChoice; now and next as the current
// program table's present/following give them for the entry.
void DescribeVideoWindow(SHORT slot, const ProgramEntry& entry, SHORT streamIndex);
// The same with the programmes now and next given: a channel list's program.
void DescribeVideoWindow(SHORT slot, const ProgramEntry& entry, SHORT streamIndex, const PresentFollowing* events);
