// The pictures of one video graph, counted by its renderer: how many the
// decoder handed on, how many were put on the screen and how many never will
// be (a newer picture came first). The one place these counts live; anything
// that reports on a playing stream reads them through IGstPictureCounters on
// the video renderer.
#pragma once

#include "platform/dshow/dshow.h"

#include <atomic>
#include <cstdint>

struct PictureCounts {
    std::uint64_t decoded = 0;  // reached the renderer
    std::uint64_t shown = 0;    // put on the screen
    std::uint64_t dropped = 0;  // never to be shown
};

struct IGstPictureCounters : IUnknown {
    STDMETHOD(GetPictureCounts)(PictureCounts* counts) = 0;

protected:
    ~IGstPictureCounters() = default;
};

extern const IID IID_IGstPictureCounters;

// Updated from the streaming threads and the user-interface thread alike.
// Pictures come in through the renderer's leaky queue: those it lets go are
// those that came in, less those that went on (taken) and those queued now;
// every other picture dropped is counted where it is dropped.
class PictureCounters {
public:
    void CountDecoded() { ++decoded_; }
    void CountTaken() { ++taken_; }
    void CountShown() { ++shown_; }
    void CountDropped(std::uint64_t pictures = 1) { dropped_ += pictures; }
    // `queued` tells how many pictures the queue holds. A picture is counted
    // decoded before it is taken, and taken before it is shown or dropped:
    // reading in the opposite order never shows more pictures shown and
    // dropped than decoded while pictures stream in; one in passing may show
    // as dropped a moment late, never as dropped when it is not.
    template <typename Queued> PictureCounts Read(Queued queued) const
    {
        PictureCounts counts;
        counts.shown = shown_.load();
        counts.dropped = dropped_.load();
        const std::uint64_t taken = taken_.load();
        counts.decoded = decoded_.load();
        const std::uint64_t waiting = queued();
        if (counts.decoded > taken + waiting)
            counts.dropped += counts.decoded - taken - waiting;
        return counts;
    }

private:
    std::atomic<std::uint64_t> decoded_{0}, taken_{0}, shown_{0}, dropped_{0};
};
