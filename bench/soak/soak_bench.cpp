// soak_bench [MINUTES [WARMUP_SECONDS [LOSS]]]   (defaults 30, 60, 0.01)
// Eight streams of the demo multiplex (four pictures, four sounds) play for MINUTES
// through quovanel-relay losing LOSS of the datagrams; prints the resident memory of the
// process every minute and its growth after the warm-up, and checks at the end that every
// picture still changes and the sound still plays. Run it in the test environment:
//   scripts/test-env.sh build/bin/soak_bench 30
#include "tests/robustness/harness.h"

#include "graph/stream_graph_assembly.h"
#include "tools/demo/demo_programs.h"

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace robustness;

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30;
    const double warmup = argc > 2 ? std::atof(argv[2]) : 60;
    const std::string loss = argc > 3 ? argv[3] : "0.01";
    if (!InPrivateNetwork()) {
        std::fprintf(stderr, "soak_bench: run it under scripts/test-env.sh\n");
        return 2;
    }
    SoundWatch sound;
    const Group player = UniqueGroup(0), sender = UniqueGroup(1);
    PlayerGraphs graphs(player);
    if (!sound.Ok() || !graphs.Ready()) {
        std::fprintf(stderr, "soak_bench: no sound server or the modules cannot be registered\n");
        return 1;
    }
    ChildProcess relay(RelayCommand(sender, player, {"--seed", "1", "--drop", loss}));
    usleep(200 * 1000);
    ChildProcess send(SenderCommand(QUOVANEL_DEMO_TS, sender));

    const int pictures[] = {0, 1, 2, 5};  // programmes with video
    const int sounds[][2] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}};
    std::vector<HWND> windows;
    for (int p : pictures) {
        const std::vector<HWND> before = RendererWindows();
        if (graphs.Play(demo::kPrograms[p].videoPid, VideoStreamKind) == 0) {
            std::fprintf(stderr, "soak_bench: cannot start the picture of %s\n", demo::kPrograms[p].name);
            return 1;
        }
        windows.push_back(NewRendererWindow(before));
    }
    for (const auto& s : sounds)
        if (graphs.Play(demo::kPrograms[s[0]].audio[s[1]].pid, AudioStreamKind) == 0) {
            std::fprintf(stderr, "soak_bench: cannot start the sound of %s\n", demo::kPrograms[s[0]].name);
            return 1;
        }

    std::printf("soak: 8 streams (4 pictures, 4 sounds), %.0f min, %s loss, warm-up %.0f s\n", minutes, loss.c_str(),
                warmup);
    const double start = Now();
    std::vector<uint64_t> signatures(windows.size());
    std::vector<double> lastNew(windows.size(), start);
    long afterWarmup = -1, atHalf = -1, peak = 0;
    double nextReport = start + warmup;
    Observe(minutes * 60, 200, [&] {
        const double now = Now();
        for (size_t i = 0; i < windows.size(); ++i) {
            const Picture picture = LookAt(windows[i]);
            if (picture.shown && picture.markSignature != signatures[i]) {
                signatures[i] = picture.markSignature;
                lastNew[i] = now;
            }
        }
        if (now >= nextReport) {
            const long rss = ResidentKilobytes();
            if (afterWarmup < 0)
                afterWarmup = rss;
            if (atHalf < 0 && now - start >= minutes * 30)
                atHalf = rss;
            peak = std::max(peak, rss);
            std::printf("  %6.1f min  resident %ld kB  (%+ld kB since warm-up)\n", (now - start) / 60, rss,
                        rss - afterWarmup);
            std::fflush(stdout);
            nextReport += 60;
        }
    });
    const double end = Now();
    const long finalRss = ResidentKilobytes();
    if (afterWarmup < 0)
        afterWarmup = finalRss;
    if (atHalf < 0)
        atHalf = finalRss;
    // Growth that levels off is the allocator settling; what goes on in the second half
    // is what a longer run would keep adding.
    std::printf("resident after warm-up %ld kB, at half time %ld kB, at the end %ld kB, peak %ld kB\n"
                "growth after warm-up %+ld kB, in the second half %+ld kB (%+.0f kB/hour)\n",
                afterWarmup, atHalf, finalRss, std::max(peak, finalRss), finalRss - afterWarmup, finalRss - atHalf,
                (finalRss - atHalf) / (minutes / 120.0));
    int stalled = 0;
    for (size_t i = 0; i < windows.size(); ++i)
        if (end - lastNew[i] > 2.0) {
            std::printf("picture of %s has not changed for %.1f s\n", demo::kPrograms[pictures[i]].name,
                        end - lastNew[i]);
            ++stalled;
        }
    const double sinceSound = end - (sound.LoudBlocks(0.02).empty() ? start : sound.LoudBlocks(0.02).back());
    if (sinceSound > 2.0) {
        std::printf("no sound for %.1f s\n", sinceSound);
        ++stalled;
    }
    std::printf("%s\n", stalled == 0 ? "all streams still playing" : "some streams stalled");
    return stalled == 0 ? 0 : 1;
}
