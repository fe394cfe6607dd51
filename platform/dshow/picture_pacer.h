// When each picture of a video renderer goes on the screen: at its
// presentation time against the stream's clock, as recovered from the
// moments pictures reach the renderer. Pictures of a live stream arrive
// bunched (datagrams gathered by the receiver, decoding times that vary,
// other streams' work); shown as they arrive, some would stay on the screen
// for a few milliseconds and others for a hundred.
//
// For each picture, lateness = arrival - pts. Over the last two seconds the
// pacer keeps the latenesses of the pictures it scheduled; a picture is due at
// pts + the greatest of them (so that every picture of a bunch is there by its
// time), leaving out those more than MostBunching above the least (a hiccup,
// not the stream's rhythm). A picture far later than the rest (a sender that
// paused, a timeline that starts again) starts the clock afresh. A picture
// behind newer ones that have already arrived far less late (a zap's
// catch-up, decoded as fast as it can) goes at once and leaves the clock
// alone, as does one the renderer lets through unscheduled (the first).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

class PicturePacer {
public:
    using Clock = std::chrono::steady_clock;

    // Bunching up to this is smoothed; a picture later than that is shown
    // late. The demo's intra pictures arrive 160 ms after their time, the
    // pictures after them less and less late (sent at the multiplex's
    // constant rate, a large picture takes long to arrive), as broadcasts
    // send them too. Pictures wait up to this long for their time.
    static constexpr std::chrono::milliseconds MostBunching{250};

    // The picture of presentation time `pts` (nanoseconds) reached the
    // renderer at `arrival` (any thread).
    void Arrived(std::uint64_t pts, Clock::time_point arrival);
    // When the picture of `pts` is due on the screen (the renderer's thread);
    // its arrival's moment when none was told.
    Clock::time_point Schedule(std::uint64_t pts);
    // The picture of `pts` goes at once, unscheduled.
    void Pass(std::uint64_t pts);

private:
    struct Seen {
        Clock::time_point arrival;
        std::int64_t lateness;  // nanoseconds
    };
    bool TakeArrival(std::uint64_t pts, Clock::time_point* arrival);
    std::int64_t LeastWaiting(std::int64_t lateness);

    std::mutex mutex_;
    std::map<std::uint64_t, Clock::time_point> arrivals_;  // guarded by mutex_: not yet scheduled or passed
    std::deque<Seen> seen_;                                // the renderer thread's
};
