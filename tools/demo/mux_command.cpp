#include "tools/demo/demo_tool.h"

#include <cstdio>

namespace demo {
namespace {

std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Colour(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", rgb);
    return text;
}

} // namespace

std::vector<std::string> MuxCommand(const std::string& ffmpeg, const std::string& output)
{
    const std::string duration = std::to_string(kDurationSeconds);
    std::vector<std::string> inputs, maps, streamOptions, programs;
    int input = 0, outputStream = 0, audioStream = 0;
    for (int p = 0; p < kProgramCount; ++p) {
        const DemoProgram& program = kPrograms[p];
        std::string members;
        if (program.videoPid != 0) {
            // The programme's colour with a white box sliding along the top. The box is
            // overlaid, since overlay evaluates its position at every frame (drawbox's
            // "t" is its thickness, not the time, so a drawn box stands still).
            const std::string rate = ":r=" + std::to_string(kFramesPerSecond) + ":d=" + duration;
            inputs.insert(inputs.end(),
                          {"-f", "lavfi", "-i",
                           "color=c=" + Colour(program.colour) + ":s=" + std::to_string(kWidth) +
                               "x" + std::to_string(kHeight) + rate + "[picture];color=c=white:s=" +
                               std::to_string(kMarkWidth) + "x" + std::to_string(kMarkHeight) + rate +
                               "[mark];[picture][mark]overlay=x='mod(t*160\\," +
                               std::to_string(kWidth - kMarkWidth) + ")':y=" + std::to_string(kMarkTop) +
                               ":eval=frame[out0]"});
            maps.insert(maps.end(), {"-map", std::to_string(input++) + ":v"});
            streamOptions.insert(streamOptions.end(),
                                 {"-streamid", std::to_string(outputStream) + ":" +
                                                   std::to_string(program.videoPid)});
            members += ":st=" + std::to_string(outputStream++);
        }
        for (int a = 0; a < program.audioCount; ++a) {
            const DemoAudio& audio = program.audio[a];
            inputs.insert(inputs.end(),
                          {"-f", "lavfi", "-i",
                           "sine=frequency=" + std::to_string(audio.frequencyHz) +
                               ":sample_rate=" + std::to_string(kSampleRate) +
                               ":duration=" + duration});
            maps.insert(maps.end(), {"-map", std::to_string(input++) + ":a"});
            streamOptions.insert(streamOptions.end(),
                                 {"-streamid",
                                  std::to_string(outputStream) + ":" + std::to_string(audio.pid),
                                  "-metadata:s:a:" + std::to_string(audioStream++),
                                  std::string("language=") + audio.language});
            members += ":st=" + std::to_string(outputStream++);
        }
        programs.insert(programs.end(),
                        {"-program", "program_num=" + std::to_string(program.programNumber) +
                                         ":title=" + program.name + members,
                         "-metadata:p:" + std::to_string(p),
                         std::string("service_provider=") + kProviderName});
    }

    std::vector<std::string> command{ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin",
                                     "-y"};
    for (auto* part : {&inputs, &maps})
        command.insert(command.end(), part->begin(), part->end());
    // Small bitrates; a short GOP so that a decoder starts within half a second.
    command.insert(command.end(),
                   {"-c:v", "mpeg2video", "-b:v", "300k", "-g", "12", "-pix_fmt", "yuv420p",
                    "-c:a", "mp2", "-b:a", "64k", "-ac", "2", "-ar", std::to_string(kSampleRate)});
    for (auto* part : {&streamOptions, &programs})
        command.insert(command.end(), part->begin(), part->end());
    command.insert(command.end(),
                   {"-mpegts_transport_stream_id", std::to_string(kTransportStreamId),
                    "-mpegts_original_network_id", std::to_string(kOriginalNetworkId),
                    "-mpegts_pmt_start_pid", Hex(kPrograms[0].pmtPid),
                    "-mpegts_service_type", "digital_tv",
                    "-pat_period", std::to_string(kPatIntervalMs / 1000.0),
                    "-sdt_period", std::to_string(kSdtIntervalMs / 1000.0),
                    // Constant rate, filled with null packets: PCR and byte position agree,
                    // so the file paces evenly and the tables repeat on time.
                    "-muxrate", std::to_string(kMuxRate),
                    // One audio frame per PES (24 ms), not a third of a second of them.
                    "-pes_payload_size", "0",
                    "-f", "mpegts", output});
    return command;
}

} // namespace demo
