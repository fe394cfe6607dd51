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

// The card as sent: scaled to the programme's size, and for an interlaced service each
// pair of pictures woven into one frame, top field first.
std::string Sent(const DemoProgram& program)
{
    std::string filters;
    if (program.width != kWidth || program.height != kHeight)
        filters += ",scale=" + std::to_string(program.width) + ":" + std::to_string(program.height);
    if (program.interlaced)
        filters += ",tinterlace=mode=interleave_top,setfield=tff";
    return filters;
}

// The test card of a programme as an ffmpeg lavfi graph: the card is drawn once (geq,
// then the name) and repeated, the mark is overlaid at every frame (overlay evaluates its
// position per frame; drawbox's "t" is its thickness, not the time) and the clock is
// drawn on each. Commas inside expressions are escaped for the graph parser.
std::string TestCard(const DemoProgram& program, const std::string& font)
{
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const int framesPerSecond = program.interlaced ? 2 * kFramesPerSecond : kFramesPerSecond;
    const std::string rate = ":r=" + std::to_string(framesPerSecond);
    const int frames = kDurationSeconds * framesPerSecond;
    const int left = 32, right = kWidth - 32, barWidth = (right - left) / 8;
    const std::string column = "between(X\\," + std::to_string(left) + "\\," + std::to_string(right - 1) + ")";
    const std::string bars = "between(Y\\,80\\,159)*" + column;
    const std::string steps = "between(Y\\,164\\,187)*" + column;
    const std::string ring = "between(hypot(X-360\\,Y-318)\\,116\\,122)";
    const std::string sides =
        "(lt(X\\," + std::to_string(left) + ")+gte(X\\," + std::to_string(right) + "))*gte(Y\\,64)";
    const std::string bar = "floor((X-" + std::to_string(left) + ")/" + std::to_string(barWidth) + ")";
    const std::string blocks = "255*mod(floor((Y-64)/48)\\,2)";
    // 75 % bars: white, yellow, cyan, green, magenta, red, blue, black.
    auto channel = [&](const std::string& barLevel, int own) {
        return "'if(" + bars + "\\," + barLevel + "\\,if(" + steps + "\\,255*" + bar + "/7\\,if(" + ring +
               "\\,255\\,if(" + sides + "\\," + blocks + "\\," + std::to_string(own) + "))))'";
    };
    const std::string text = ":fontfile=" + font + ":fontcolor=white:box=1:boxcolor=black:x=(w-text_w)/2";
    return "color=c=black:s=" + size + rate +
           ":d=0.04,format=rgb24,geq=r=" + channel("191*lt(mod(" + bar + "\\,4)\\,2)", program.colour >> 16 & 0xFF) +
           ":g=" + channel("191*lt(" + bar + "\\,4)", program.colour >> 8 & 0xFF) +
           ":b=" + channel("191*not(mod(" + bar + "\\,2))", program.colour & 0xFF) + ",drawtext=text='" + program.name +
           "':fontsize=44:boxborderw=14:y=452" + text + ",loop=loop=" + std::to_string(frames - 1) +
           ":size=1,setpts=N/" + std::to_string(framesPerSecond) +
           "/TB[card];color=c=white:s=" + std::to_string(kMarkWidth) + "x" + std::to_string(kMarkHeight) + rate +
           ":d=" + std::to_string(kDurationSeconds) + "[mark];[card][mark]overlay=x='mod(t*" +
           std::to_string(program.interlaced ? kFieldMarkSpeed : kMarkSpeed) + "\\," +
           std::to_string(kWidth - kMarkWidth) + ")':y=" + std::to_string(kMarkTop) +
           ":eval=frame,drawtext=text='%{pts\\:hms}':fontsize=28:boxborderw=8:y=524" + text + Sent(program) + "[out0]";
}

// The options that code a stream `index` as interlaced (frame pictures with field DCT,
// MBAFF for H.264, whose field order goes in pic_struct SEI).
std::vector<std::string> Interlacing(int index, Coding coding)
{
    const std::string s = ":" + std::to_string(index);
    std::vector<std::string> options{"-flags" + s, "+ilme+ildct", "-top" + s, "1"};
    if (coding == Coding::H264)
        options.insert(options.end(), {"-x264-params" + s, "pic-struct=1", "-b" + s, "1200k"});
    return options;
}

// The encoder and its options for the output stream `index` of a coding.
std::vector<std::string> Encoder(int index, Coding coding)
{
    const std::string s = ":" + std::to_string(index);
    switch (coding) {
    case Coding::Mpeg2Video:
        return {"-c" + s, "mpeg2video", "-q" + s, "10"};
    case Coding::H264:
        return {"-c" + s, "libx264", "-preset" + s, "veryfast", "-bf" + s, "0", "-b" + s, "300k"};
    case Coding::Hevc:
        return {"-c" + s, "libx265", "-preset" + s,      "ultrafast",
                "-b" + s, "300k",    "-x265-params" + s, "log-level=error:open-gop=0:bframes=0"};
    case Coding::Mp2:
        return {"-c" + s, "mp2", "-b" + s, "64k"};
    case Coding::AacAdts:
        return {"-c" + s, "aac", "-b" + s, "64k"};
    case Coding::Ac3:
        return {"-c" + s, "ac3", "-b" + s, "96k"};
    case Coding::Eac3:
        return {"-c" + s, "eac3", "-b" + s, "96k"};
    }
    return {};
}

}  // namespace

std::vector<std::string> MuxCommand(const std::string& ffmpeg, const std::string& font, const std::string& output)
{
    const std::string duration = std::to_string(kDurationSeconds);
    std::vector<std::string> inputs, maps, streamOptions, programs;
    int input = 0, outputStream = 0, audioStream = 0;
    for (int p = 0; p < kProgramCount; ++p) {
        const DemoProgram& program = kPrograms[p];
        std::string members;
        if (program.videoPid != 0) {
            inputs.insert(inputs.end(), {"-f", "lavfi", "-i", TestCard(program, font)});
            maps.insert(maps.end(), {"-map", std::to_string(input++) + ":v"});
            std::vector<std::string> encoder = Encoder(outputStream, program.videoCoding);
            streamOptions.insert(streamOptions.end(), encoder.begin(), encoder.end());
            if (program.interlaced) {
                std::vector<std::string> interlacing = Interlacing(outputStream, program.videoCoding);
                streamOptions.insert(streamOptions.end(), interlacing.begin(), interlacing.end());
            }
            streamOptions.insert(streamOptions.end(),
                                 {"-streamid", std::to_string(outputStream) + ":" + std::to_string(program.videoPid)});
            members += ":st=" + std::to_string(outputStream++);
        }
        for (int a = 0; a < program.audioCount; ++a) {
            const DemoAudio& audio = program.audio[a];
            inputs.insert(inputs.end(), {"-f", "lavfi", "-i",
                                         "sine=frequency=" + std::to_string(audio.frequencyHz) +
                                             ":sample_rate=" + std::to_string(kSampleRate) + ":duration=" + duration});
            maps.insert(maps.end(), {"-map", std::to_string(input++) + ":a"});
            std::vector<std::string> encoder = Encoder(outputStream, audio.coding);
            streamOptions.insert(streamOptions.end(), encoder.begin(), encoder.end());
            streamOptions.insert(streamOptions.end(),
                                 {"-streamid", std::to_string(outputStream) + ":" + std::to_string(audio.pid),
                                  "-metadata:s:a:" + std::to_string(audioStream++),
                                  std::string("language=") + audio.language});
            members += ":st=" + std::to_string(outputStream++);
        }
        programs.insert(programs.end(),
                        {"-program",
                         "program_num=" + std::to_string(program.programNumber) + ":title=" + program.name + members,
                         "-metadata:p:" + std::to_string(p), std::string("service_provider=") + kProviderName});
    }

    std::vector<std::string> command{ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    for (auto* part : {&inputs, &maps})
        command.insert(command.end(), part->begin(), part->end());
    // Small bitrates; a short GOP so that a decoder starts within half a second.
    command.insert(command.end(), {"-g", "12", "-pix_fmt", "yuv420p", "-ac", "2", "-ar", std::to_string(kSampleRate)});
    for (auto* part : {&streamOptions, &programs})
        command.insert(command.end(), part->begin(), part->end());
    command.insert(command.end(),
                   {"-mpegts_transport_stream_id", std::to_string(kTransportStreamId), "-mpegts_original_network_id",
                    std::to_string(kOriginalNetworkId), "-mpegts_pmt_start_pid", Hex(kPrograms[0].pmtPid),
                    "-mpegts_service_type", "digital_tv",
                    // AC-3 and enhanced AC-3 as DVB carries them: private PES streams
                    // announced by their descriptors.
                    "-mpegts_flags", "system_b", "-pat_period", std::to_string(kPatIntervalMs / 1000.0), "-sdt_period",
                    std::to_string(kSdtIntervalMs / 1000.0),
                    // Constant rate, filled with null packets: PCR and byte position agree,
                    // so the file paces evenly and the tables repeat on time.
                    "-muxrate", std::to_string(kMuxRate),
                    // One audio frame per PES (24 ms), not a third of a second of them.
                    "-pes_payload_size", "0", "-f", "mpegts", output});
    return command;
}

}  // namespace demo
