// A multiplex shaped like a head-end's, made step by step with the fixture builder, for
// the faults a plan puts in: two programmes at a constant rate of seven packets (one
// datagram) every 10 ms.
//   programme 1: PMT 0x100; MPEG-2 video 0x101 carrying the PCR, a PES with PTS every
//                20 ms; MPEG audio 0x102 "eng" and 0x103 "deu", each every 30 ms
//   programme 2: PMT 0x200; PCR alone on 0x210 every 20 ms; AAC 0x202 every 30 ms
//   the PAT every 100 ms, both PMTs every 100 ms, the SDT every 500 ms, and a CAT
//   every 500 ms when planned; null packets fill each datagram. Each PCR is the time of
//   its place in the stream.
//
//   FaultMultiplex multiplex({.sent = [](std::uint16_t pid, int step) { return pid != 0x103; }});
//   for (int s = 0; s < 300; ++s) Send(Concat(multiplex.NextStep()));
#pragma once

#include "tests/support/ts_builder.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace fixtures {

// What a fault changes in the plan: a packet not sent (a null packet takes its place),
// a PES sent without its PTS, a CAT on PID 0x0001.
struct MultiplexPlan {
    std::function<bool(std::uint16_t pid, int step)> sent = [](std::uint16_t, int) { return true; };
    std::function<bool(std::uint16_t pid, int step)> stamped = [](std::uint16_t, int) { return true; };
    bool cat = false;
};

class FaultMultiplex {
public:
    static constexpr std::uint16_t Pmt1 = 0x100, Video = 0x101, English = 0x102, German = 0x103;
    static constexpr std::uint16_t Pmt2 = 0x200, Pcr2 = 0x210, Aac = 0x202;
    static constexpr int PacketsPerStep = 7;
    static constexpr std::chrono::milliseconds StepTime{10};

    explicit FaultMultiplex(MultiplexPlan plan = {})
        : plan_(std::move(plan))
    { }

    // The packets of the next step (from step 0 on).
    std::vector<Bytes> NextStep()
    {
        const int s = step_++;
        std::vector<Bytes> packets;
        auto section = [&](std::uint16_t pid, const Bytes& bytes) {
            if (plan_.sent(pid, s))
                packets.push_back(PacketizeSections(pid, {bytes}, counters_[pid])[0]);
        };
        auto pcrHere = [&] { return PcrAt(static_cast<std::size_t>(s) * PacketsPerStep + packets.size()); };
        auto pes = [&](std::uint16_t pid, std::uint8_t streamId, bool pcr) {
            if (!plan_.sent(pid, s))
                return;
            PesFields fields{.streamId = streamId};
            if (plan_.stamped(pid, s))
                fields.pts = 90 * 10 * static_cast<std::uint64_t>(s);
            packets.push_back(MakePacket({.pid = pid,
                                          .unitStart = true,
                                          .counter = counters_[pid]++,
                                          .randomAccess = pcr,
                                          .hasPcr = pcr,
                                          .pcr = pcrHere(),
                                          .payload = MakePes(Bytes(100, 0x11), fields)}));
        };
        if (s % 10 == 0)
            section(ts::PatPid, pat_);
        if (s % 10 == 1) {
            section(Pmt1, pmt1_);
            section(Pmt2, pmt2_);
        }
        if (s % 50 == 2)
            section(ts::SdtPid, sdt_);
        if (plan_.cat && s % 50 == 3)
            section(ts::CatPid, cat_);
        if (s % 2 == 0)
            pes(Video, 0xE0, true);
        if (s % 2 == 1 && plan_.sent(Pcr2, s))
            packets.push_back(MakePacket({.pid = Pcr2, .adaptation = true, .hasPcr = true, .pcr = pcrHere()}));
        const std::uint16_t audio[] = {English, German, Aac};
        pes(audio[s % 3], audio[s % 3] == German ? 0xC1 : 0xC0, false);
        while (packets.size() < PacketsPerStep)
            packets.push_back(MakePacket({.pid = ts::NullPid, .payload = Bytes(184, 0xFF)}));
        return packets;
    }

    // The PCR of the packet at `slot` of the stream: its time at the constant rate.
    static std::uint64_t PcrAt(std::size_t slot)
    {
        constexpr std::uint64_t base = 100 * ts::PcrHz;
        constexpr double ticksPerPacket = ts::PcrHz / 100.0 / PacketsPerStep;
        return base + static_cast<std::uint64_t>(std::llround(static_cast<double>(slot) * ticksPerPacket));
    }

private:
    MultiplexPlan plan_;
    int step_ = 0;
    std::map<std::uint16_t, std::uint8_t> counters_;
    const Bytes pat_ = MakePat({{1, Pmt1}, {2, Pmt2}});
    const Bytes pmt1_ = MakePmt(1, Video,
                                {{ts::StreamTypeMpeg2Video, Video},
                                 {ts::StreamTypeMpeg1Audio, English, LanguageDescriptor("eng")},
                                 {ts::StreamTypeMpeg1Audio, German, LanguageDescriptor("deu")}});
    const Bytes pmt2_ = MakePmt(2, Pcr2, {{ts::StreamTypeAacAdts, Aac}});
    const Bytes sdt_ = MakeSdt({{.serviceId = 1, .descriptors = ServiceDescriptor(1, "Q", "One")},
                                {.serviceId = 2, .descriptors = ServiceDescriptor(2, "Q", "Two")}});
    const Bytes cat_ = MakeSection(ts::CatTableId, 0xFFFF, {});
};

}  // namespace fixtures
