// sound_mix_streams FFMPEG OUT_DIR
// Makes the multiplexes of the sound mix tests (sound_mix.h) with ffmpeg:
//   sound_mix.ts     every programme, one audio frame per PES, as DVB sends MPEG audio;
//   sound_bursts.ts  the first programme alone, its audio frames in PES of about a third
//                    of a second (ffmpeg's own packing, which IPTV head-ends often keep).
// The command, for each programme p and sound s (tone T, colour C, PIDs from the table):
//   ffmpeg -f lavfi -i color=c=C:s=352x288:r=25:d=15
//          -f lavfi -i aevalsrc=0.02*sin(2*PI*T*t):s=48000:c=stereo:d=15 ...
//          -map 0:v -map 1:a ... -c:v mpeg2video -b:v 200k -g 12 -bf 0 -c:a mp2 -b:a 64k
//          -streamid 0:VIDEO -streamid 1:SOUND -metadata:s:1 language=eng ...
//          -program program_num=1:title=Mix 1:st=0:st=1:st=2 ...
//          -f mpegts -muxrate 12000000 -pes_payload_size 0 sound_mix.ts
#include "tests/robustness/sound_mix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

namespace {

using namespace sound_mix;

constexpr const char* kLanguages[kSoundsPerProgramme] = {"eng", "deu"};

std::string Hex(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", colour);
    return text;
}

// The ffmpeg command for the first `programmes` at a constant `muxRate`; `framePerPes`
// asks for one audio frame per PES.
std::string Command(const std::string& ffmpeg, int programmes, int muxRate, bool framePerPes, const std::string& output)
{
    const std::string seconds = std::to_string(kSeconds);
    std::string inputs, maps, streams, groups;
    int input = 0;
    for (int p = 0; p < programmes; ++p) {
        inputs += " -f lavfi -i color=c=" + Hex(Colour(p)) + ":s=" + std::to_string(kWidth) + "x" +
                  std::to_string(kHeight) + ":r=" + std::to_string(kFramesPerSecond) + ":d=" + seconds;
        maps += " -map " + std::to_string(input) + ":v";
        streams += " -streamid " + std::to_string(input) + ":" + std::to_string(VideoPid(p));
        std::string members = ":st=" + std::to_string(input++);
        for (int s = 0; s < kSoundsPerProgramme; ++s) {
            inputs += " -f lavfi -i 'aevalsrc=" + std::to_string(kToneAmplitude) + "*sin(2*PI*" +
                      std::to_string(ToneHz(p, s)) + "*t):s=" + std::to_string(kSampleRate) + ":c=stereo:d=" + seconds +
                      "'";
            maps += " -map " + std::to_string(input) + ":a";
            streams += " -streamid " + std::to_string(input) + ":" + std::to_string(SoundPid(p, s)) +
                       " -metadata:s:" + std::to_string(input) + " language=" + kLanguages[s];
            members += ":st=" + std::to_string(input++);
        }
        groups +=
            " -program 'program_num=" + std::to_string(p + 1) + ":title=Mix " + std::to_string(p + 1) + members + "'";
    }
    return ffmpeg + " -hide_banner -loglevel error -nostdin -y" + inputs + maps +
           " -c:v mpeg2video -b:v 200k -g 12 -bf 0 -pix_fmt yuv420p -c:a mp2 -b:a 64k" + streams + groups +
           " -f mpegts -muxrate " + std::to_string(muxRate) + (framePerPes ? " -pes_payload_size 0" : "") + " '" +
           output + "'";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_mix_streams FFMPEG OUT_DIR\n");
        return 2;
    }
    const std::string folder = argv[2];
    for (const auto& [programmes, muxRate, framePerPes, name] :
         {std::tuple{kProgrammes, kMuxRate, true, "sound_mix.ts"},
          std::tuple{1, kBurstsMuxRate, false, "sound_bursts.ts"}})
        if (std::system(Command(argv[1], programmes, muxRate, framePerPes, folder + "/" + name).c_str()) != 0) {
            std::fprintf(stderr, "sound_mix_streams: ffmpeg failed for %s\n", name);
            return 1;
        }
    return 0;
}
