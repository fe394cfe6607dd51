// The video renderer's pacing (platform/dshow/picture_pacer.h) on arrivals
// made up here: bunched pictures go on the screen evenly at their time, a
// sender that pauses starts the clock afresh, a zap's catch-up leaves it alone.
#include "platform/dshow/picture_pacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = PicturePacer::Clock;
using std::chrono::milliseconds;

constexpr std::int64_t FrameMs = 40;
constexpr int Pictures = 150;  // six seconds at 25 fps
const Clock::time_point Start{std::chrono::seconds(1000)};

std::uint64_t Pts(int picture)
{
    return static_cast<std::uint64_t>(picture * FrameMs) * 1'000'000;
}

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Case {
    const char* name;
    std::function<Clock::time_point(int)> arrival;  // of each picture, in pts order
    int firstEven;                                  // from here on the pictures are due 40 ms apart
    int pause;                                      // the picture after which the clock starts again, or -1
};

TEST(PicturePacer, BunchedPicturesAreDueEvenlyAndNeverBeforeTheyArrive)
{
    const Case cases[] = {
        {"on time", [](int k) { return Start + milliseconds(k * FrameMs); }, 1, -1},
        {"three at a time, when the third is due",
         [](int k) { return Start + milliseconds((k / 3 * 3 + 2) * FrameMs); }, 3, -1},
        {"datagrams of 20 ms and a decoder of 0 to 30 ms",
         [](int k) { return Start + milliseconds(k * FrameMs / 20 * 20 + 20 + (k * 7) % 31); }, 22, -1},
        {"a sender that pauses for a second after picture 60",
         [](int k) { return Start + milliseconds(k * FrameMs + (k > 60 ? 1000 : 0)); }, 1, 60},
    };
    for (const Case& c : cases) {
        PicturePacer pacer;
        std::vector<Clock::time_point> due;
        for (int k = 0; k < Pictures; ++k) {
            pacer.Arrived(Pts(k), c.arrival(k));
            due.push_back(pacer.Schedule(Pts(k)));
            EXPECT_GE(due[k], c.arrival(k)) << c.name << ": picture " << k << " is due before it arrives";
        }
        for (int k = c.firstEven + 1; k < Pictures; ++k) {
            if (k == c.pause + 1) {
                EXPECT_EQ(due[k], c.arrival(k)) << c.name << ": after the pause the clock starts again";
                continue;
            }
            EXPECT_DOUBLE_EQ(Ms(due[k] - due[k - 1]), FrameMs) << c.name << ": picture " << k;
        }
    }
}

TEST(PicturePacer, AZapsCatchUpGoesAtOnceAndLeavesTheClockAlone)
{
    // The GOP cache's twelve pictures are decoded within 60 ms; the renderer
    // lets the first through and schedules the others, which are behind; the
    // live pictures then come on time.
    PicturePacer pacer;
    constexpr int Cached = 12;
    for (int k = 0; k < Cached; ++k)
        pacer.Arrived(Pts(k), Start + milliseconds(k * 5));
    pacer.Pass(Pts(0));
    for (int k = 1; k < Cached - 8; ++k)
        EXPECT_EQ(pacer.Schedule(Pts(k)), Start + milliseconds(k * 5)) << "cached picture " << k << " waits";
    const Clock::time_point live = Start + milliseconds(Cached * 5);
    for (int k = Cached; k < Cached + 75; ++k) {
        const Clock::time_point arrival = live + milliseconds((k - Cached) * FrameMs);
        pacer.Arrived(Pts(k), arrival);
        if (k == Cached) {
            for (int late = Cached - 8; late < Cached; ++late)
                pacer.Schedule(Pts(late));
        }
        const Clock::time_point due = pacer.Schedule(Pts(k));
        EXPECT_GE(due, arrival) << "picture " << k;
        // The last cached pictures may hold the live ones back a little, for
        // the two seconds the pacer remembers.
        if (k >= Cached + 50) {
            EXPECT_EQ(due, arrival) << "picture " << k << " waits for the catch-up's lateness";
        }
    }
}

TEST(PicturePacer, APictureWhoseArrivalWasNotToldIsDueNow)
{
    PicturePacer pacer;
    const Clock::time_point before = Clock::now();
    const Clock::time_point due = pacer.Schedule(Pts(7));
    const Clock::time_point after = Clock::now();
    EXPECT_GE(due, before);
    EXPECT_LE(due, after);
}

}  // namespace
