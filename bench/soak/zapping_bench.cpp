// zapping_bench [ZAPS [WARMUP_ZAPS]]   (defaults 500, 50)
// A viewer zapping for an evening: the picture and a sound of one programme of the demo
// multiplex are started, shown for a moment and stopped, then the next programme's,
// ZAPS times, through every programme with a picture in turn. Prints the resident
// memory of the process every 50 zaps and its growth after the first WARMUP_ZAPS, and
// checks that every programme's picture came while it played. Run it in the test
// environment:
//   scripts/test-env.sh build/bin/zapping_bench 500
#include "tests/robustness/harness.h"

#include "graph/stream_graph_assembly.h"
#include "tools/demo/demo_programs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

using namespace robustness;

namespace {

constexpr int kPictureProgrammes[] = {0, 1, 2, 5, 6, 7, 8};  // every programme with a picture
constexpr double kShownFor = 0.3;                            // seconds each programme plays

// Starts one programme's picture and sound, lets them play for kShownFor and stops
// both; `pictureCame` tells whether its picture was in the window meanwhile. False
// when a graph could not be built.
bool Zap(PlayerGraphs& graphs, const demo::DemoProgram& programme, bool& pictureCame)
{
    const std::vector<HWND> before = RendererWindows();
    const SHORT video =
        graphs.Play(programme.videoPid, VideoStreamKind, demo::CodingStreamTypeOf(programme.videoCoding));
    const SHORT audio =
        graphs.Play(programme.audio[0].pid, AudioStreamKind, demo::CodingStreamTypeOf(programme.audio[0].coding));
    if (video == 0 || audio == 0)
        return false;
    const HWND window = NewRendererWindow(before);
    pictureCame = false;
    Observe(kShownFor, 20, [&] {
        const Picture picture = window != nullptr ? LookAt(window) : Picture{};
        if (picture.shown && ColourNear(picture.colour, programme.colour, 40))
            pictureCame = true;
    });
    graphs.Release(video);
    graphs.Release(audio);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int zaps = argc > 1 ? std::atoi(argv[1]) : 500;
    const int warmup = argc > 2 ? std::atoi(argv[2]) : 50;
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "zapping_bench: run it under scripts/test-env.sh\n");
        return 2;
    }
    SoundWatch sound;
    const Group group = UniqueGroup(0);
    PlayerGraphs graphs(group);
    if (!sound.Ok() || !graphs.Ready()) {
        std::fprintf(stderr, "zapping_bench: no sound server or the modules cannot be registered\n");
        return 1;
    }
    ChildProcess send(SenderCommand(QUOVANEL_DEMO_TS, group));
    usleep(500 * 1000);

    std::printf("zapping: %d zaps of a picture and a sound, %.1f s each, warm-up %d zaps\n", zaps, kShownFor, warmup);
    long afterWarmup = -1, atHalf = -1;
    int withoutPicture = 0;
    bool pictureCame = false;
    for (int zap = 1; zap <= zaps; ++zap) {
        const auto& programme = demo::kPrograms[kPictureProgrammes[zap % std::size(kPictureProgrammes)]];
        if (!Zap(graphs, programme, pictureCame)) {
            std::fprintf(stderr, "zapping_bench: zap %d: cannot start %s\n", zap, programme.name);
            return 1;
        }
        // The first zap joins the group, whose cache is still empty: it waits for the
        // next random-access point like any fresh player.
        if (!pictureCame) {
            withoutPicture += zap > 1 ? 1 : 0;
            std::printf("  zap %d: no picture of %s in %.1f s\n", zap, programme.name, kShownFor);
        }
        if (zap == warmup)
            afterWarmup = ResidentKilobytes();
        if (zap == zaps / 2)
            atHalf = ResidentKilobytes();
        if (zap % 50 == 0) {
            const long rss = ResidentKilobytes();
            std::printf("  %5d zaps  resident %ld kB", zap, rss);
            if (afterWarmup >= 0)
                std::printf("  (%+ld kB since warm-up)", rss - afterWarmup);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    const long finalRss = ResidentKilobytes();
    if (afterWarmup < 0)
        afterWarmup = finalRss;
    if (atHalf < 0)
        atHalf = finalRss;
    std::printf("resident after warm-up %ld kB, at half %ld kB, at the end %ld kB\n"
                "growth after warm-up %+ld kB (%+.1f kB per zap), in the second half %+ld kB\n"
                "%d of the %d zaps after the first without a picture in %.1f s\n",
                afterWarmup, atHalf, finalRss, finalRss - afterWarmup,
                double(finalRss - afterWarmup) / std::max(1, zaps - warmup), finalRss - atHalf, withoutPicture,
                zaps - 1, kShownFor);
    return withoutPicture == 0 ? 0 : 1;
}
