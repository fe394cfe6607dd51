// Throughput of the carried filters, through the real filters and GStreamer
// pads, against GStreamer's own elements and FFmpeg on the same data in the
// same run; and the cost of many receivers on one group: bare, and each through a
// demultiplexer mapped to one video PID of the demo multiplex sent at 40 Mbit/s;
// and what the shared socket's reading of the live tables (PAT, PMTs, SDT, EIT
// present/following) costs there, against the socket without it, in ROUNDS runs of
// each, taken in turn (medians).
//
//   filters_bench [--file FILE.ts] [--megabytes N] [--receivers N] [--seconds S] [--rounds N]
//
// FILE defaults to the demo multiplex; it is repeated in memory to N MB (200).
//
// The receiver part sends multicast on loopback: run it inside
// scripts/test-env.sh (it is skipped elsewhere).
#include "platform/com/com_ptr.h"
#include "platform/dshow/pin_search.h"
#include "filters/demux/mpeg2_demultiplexer.h"
#include "filters/receiver/multicast_receiver.h"
#include "filters/receiver/multicast_socket.h"
#include "filters/sections/mpeg2_sections_filter.h"
#include "ts/crc32.h"
#include "ts/packet.h"
#include "ts/pes_assembler.h"
#include "tools/demo/demo_programs.h"

#include <gst/app/gstappsrc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of the whole process, so a difference of two readings holds all threads:
// the receivers' and also the thread that sends.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKilobytes()
{
    // The first two fields of statm are total and resident size, both in pages. With 4096-byte
    // pages the factor is 4, so 1000 resident pages give 4000 kB.
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Pushes data into an appsrc without losing any: waits while its queue is full.
void PushAll(GstElement* appsrc, const Bytes& data, std::size_t chunk = 64 * 188)
{
    // The default chunk is 64 packets, 12032 bytes. The wait lets the queue grow to little more
    // than 4 MiB, which must stay below the appsrc's own limit (8 MiB in GstPipelineRate) for no
    // push to meet a full queue.
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        while (gst_app_src_get_current_level_bytes(GST_APP_SRC(appsrc)) > 4 * 1024 * 1024)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::size_t size = std::min(chunk, data.size() - at);
        // The buffer holds a copy of the chunk and the push takes ownership of it, so `data` need
        // not outlive the call and nothing is unreferenced here.
        gst_app_src_push_buffer(GST_APP_SRC(appsrc), gst_buffer_new_memdup(data.data() + at, size));
    }
}

// Source end of a chain: one transport stream output pin, filled by Feed on the caller's thread,
// which blocks while the queue is full. The pin belongs to the filter once handed to AddPin;
// `output_` only points to it. The private destructor leaves Release as the way to end it, so it
// has to be made with new.
class Feeder final : public MediaFilter {
public:
    Feeder()
        : MediaFilter("benchfeeder")
    {
        output_ = AddPin(std::make_unique<SourcePin>(
            this, L"Output", MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL),
            64 * 1024 * 1024));
    }
    void Feed(const Bytes& data) { PushAll(output_->Source(), data); }

private:
    ~Feeder() override = default;
    SourcePin* output_;
};

// Far end of a chain: adds up the size of each sample that reaches it. The sum is atomic because
// the benchmark's thread reads it while samples are still being delivered.
class Counter final : public MediaFilter {
public:
    Counter()
        : MediaFilter("benchcounter")
    {
        auto input = std::make_unique<SinkPin>(this, L"In", [this](const MediaSample& s) { bytes += s.size; });
        // Null GUIDs instead of a particular type, since the same counter stands behind a
        // demultiplexer's video pin in one run and directly behind a receiver in another.
        input->AcceptMediaType({GUID_NULL, GUID_NULL, GUID_NULL});
        AddPin(std::move(input));
    }
    std::atomic<std::uint64_t> bytes{0};

private:
    ~Counter() override = default;
};

// The filters' bins in one pipeline, linked first output to first input.
class Chain {
public:
    // Takes over a reference to each filter.
    explicit Chain(const std::vector<IBaseFilter*>& filters)
    {
        pipeline_ = gst_pipeline_new(nullptr);
        for (IBaseFilter* filter : filters) {
            // Adopt adds no reference: the one the caller got from new or from a Create function
            // now belongs to the chain. A caller that wants to use a filter after the chain has
            // gone needs its own AddRef.
            filters_.push_back(ComPtr<IBaseFilter>::Adopt(filter));
            ComPtr<IGstFilter> gst;
            filter->QueryInterface(IID_IGstFilter, gst.put_void());
            gst_bin_add(GST_BIN(pipeline_), gst->GetBin());
        }
        // Linking waits until all bins are in the pipeline, because GStreamer refuses to link pads
        // whose elements have no common parent. Three filters give two links, 0 to 1 and 1 to 2;
        // writing the test as i + 1 also keeps an empty list from wrapping round.
        for (std::size_t i = 0; i + 1 < filters_.size(); ++i) {
            auto out = ComPtr<IPin>::Adopt(FirstPin(filters_[i].get(), PINDIR_OUTPUT));
            auto in = ComPtr<IPin>::Adopt(FirstPin(filters_[i + 1].get(), PINDIR_INPUT));
            ComPtr<IGstPin> a;
            ComPtr<IGstPin> b;
            out.As(IID_IGstPin, &a);
            in.As(IID_IGstPin, &b);
            gst_pad_link(a->GetPad(), b->GetPad());
            // As the graph manager does: both pins learn of the connection.
            AM_MEDIA_TYPE type{};
            // Both ends are told the type the output pin reports, so they agree on it. The call
            // fills a structure whose format block belongs to the caller, hence FreeMediaType once
            // both have been notified.
            out->ConnectionMediaType(&type);
            a->NotifyConnected(in.get(), &type);
            b->NotifyConnected(out.get(), &type);
            FreeMediaType(type);
        }
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        Notify(true);
    }
    // Stops in this order: the filters are told first, then the pipeline goes to NULL, which
    // GStreamer requires before the last unref. The filters' own references go after this body,
    // when `filters_` is destroyed.
    ~Chain()
    {
        Notify(false);
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

private:
    void Notify(bool run)
    {
        for (const ComPtr<IBaseFilter>& filter : filters_) {
            ComPtr<IGstFilter> gst;
            filter.As(IID_IGstFilter, &gst);
            run ? gst->NotifyRun() : gst->NotifyStop();
        }
    }
    std::vector<ComPtr<IBaseFilter>> filters_;
    GstElement* pipeline_;
};

// Makes a demultiplexer with one output pin of the given type. The caller owns the returned
// reference and normally passes it straight to a Chain. `pid` counts only for elementary streams;
// for sections nothing is mapped here, and OurSections passes 0.
IBaseFilter* MakeDemux(const AM_MEDIA_TYPE& type, ULONG pid)
{
    IBaseFilter* demux = nullptr;
    CreateMpeg2Demultiplexer(IID_IBaseFilter, reinterpret_cast<void**>(&demux));
    ComPtr<IMpeg2Demultiplexer> config;
    demux->QueryInterface(IID_IMpeg2Demultiplexer, config.put_void());
    AM_MEDIA_TYPE copy = type;
    wchar_t name[] = L"Out";
    ComPtr<IPin> out;
    config->CreateOutputPin(&copy, name, out.put());
    if (type.majortype != MEDIATYPE_MPEG2_SECTIONS) {
        ComPtr<IMPEG2PIDMap> map;
        out.As(IID_IMPEG2PIDMap, &map);
        // Mapped as an elementary stream, the pin hands on payload without PES headers. That is
        // the same quantity ElementaryBytes adds up, which lets OurDemux compare the two.
        map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
    }
    return demux;
}

// The first video PID the file carries (stream ids 0xE0-0xEF at a unit start).
std::uint16_t FindVideoPid(const Bytes& data)
{
    for (std::size_t at = 0; at + 188 <= data.size(); at += 188) {
        const std::uint8_t* p = data.data() + at;
        // Only packets that start a unit and have payload but no adaptation field are looked at,
        // so that the PES header is sure to begin at byte 4.
        if (!(p[1] & 0x40) || (p[3] & 0x30) != 0x10)
            continue;
        // The start code 00 00 01, then the stream id: 0xE5 & 0xF0 is 0xE0 and passes as video,
        // while 0xC0 (audio) does not.
        if (p[4] == 0 && p[5] == 0 && p[6] == 1 && (p[7] & 0xF0) == 0xE0)
            return ts::PacketPid(p);
    }
    // Fallback when no packet matches.
    return 0x100;
}

// Counts the PES payload of one PID with the assembler alone, without filters or pads. OurDemux
// takes the result as the number of bytes its counter must reach.
std::uint64_t ElementaryBytes(const Bytes& data, std::uint16_t pid)
{
    std::uint64_t total = 0;
    ts::PesAssembler assembler(pid, [&](const ts::PesPacket& pes) { total += pes.payloadSize; });
    for (std::size_t at = 0; at + 188 <= data.size(); at += 188)
        assembler.Push(data.data() + at);
    return total;
}

// Prints megabytes of 10^6 bytes per second. A `reference` of 0 leaves out the comparison;
// otherwise 200 MB in 0.5 s against a reference of 800 prints 400.0 MB/s and x0.50.
void Report(const char* what, std::size_t bytes, double seconds, double reference)
{
    double rate = bytes / seconds / 1e6;
    std::printf("  %-44s %8.1f MB/s", what, rate);
    if (reference > 0)
        std::printf("   x%.2f of ours", rate / reference);
    std::printf("\n");
}

// Rate of the chain feeder, demultiplexer, counter, in transport stream bytes put in, not
// elementary bytes got out. The expected size is worked out before the clock starts; building and
// taking down the chain fall inside the measured time.
double OurDemux(const Bytes& data, std::uint16_t pid)
{
    std::uint64_t expected = ElementaryBytes(data, pid);
    Feeder* feeder = new Feeder();
    Counter* counter = new Counter();
    // A second reference, because the chain takes the first and the counter is still released by
    // hand after the chain's scope.
    counter->AddRef();
    auto start = Clock::now();
    {
        Chain chain(
            {feeder, MakeDemux(MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL), pid), counter});
        feeder->AddRef();
        feeder->Feed(data);
        // Feed returns once the last chunk is queued, not when it has been processed, so the end
        // is seen by the counter reaching the expected bytes. The 120 s bound keeps a stalled
        // chain from hanging the benchmark.
        while (counter->bytes < expected && SecondsSince(start) < 120)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        feeder->Release();
    }
    double seconds = SecondsSince(start);
    counter->Release();
    return data.size() / seconds / 1e6;
}

// A GStreamer pipeline fed by appsrc "src" until end of stream.
double GstPipelineRate(const Bytes& data, const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A description that cannot be built, for instance because an element is not installed, gives
    // 0, and main then leaves that line out of the report.
    if (pipeline == nullptr) {
        std::printf("  (%s: %s)\n", description.c_str(), error->message);
        g_error_free(error);
        return 0;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstCaps* caps = gst_caps_from_string("video/mpegts,systemstream=true,packetsize=188");
    // g_object_set takes variable arguments, so the limit must be passed with the property's exact
    // width, hence guint64. 8 MiB is twice the level at which PushAll starts to wait.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_BYTES, "max-bytes", guint64(8 * 1024 * 1024), nullptr);
    gst_caps_unref(caps);
    auto start = Clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    PushAll(src, data);
    // Without the end of stream no EOS message would come, and the wait on the bus below would
    // last its full 120 s. The message arrives only after the sink has had all the data.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    double seconds = SecondsSince(start);
    if (message != nullptr)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return data.size() / seconds / 1e6;
}

// The file is written before the clock starts; starting the process and reading the file are part
// of the time. Streams are copied, not decoded, so the work is mainly demultiplexing. Returns 0 if
// the command fails.
double FfmpegRate(const Bytes& data)
{
    std::string path = "/tmp/filters-bench-" + std::to_string(getpid()) + ".ts";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    std::string command = "ffmpeg -nostdin -v error -f mpegts -i " + path + " -map 0:v:0 -c copy -f null - 2>/dev/null";
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double seconds = SecondsSince(start);
    unlink(path.c_str());
    return status == 0 ? data.size() / seconds / 1e6 : 0;
}

// A PMT-like section on a PID of its own, sent last: the sections filter has
// seen everything once GetTable returns it.
Bytes EndMarker(std::uint16_t pid)
{
    // The length field 0x00D is 13: the nine bytes that follow it here plus the four of the CRC,
    // which is appended below with its highest byte first.
    Bytes section = {0x02, 0xB0, 0x0D, 0x12, 0x34, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    std::uint32_t crc = ts::Crc32Mpeg2(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(static_cast<std::uint8_t>(crc >> shift));
    Bytes packet(188, 0xFF);
    packet[0] = 0x47;
    // Unit start flag and the upper five bits of the PID: 0x1FF0 gives 0x5F here and 0xF0 in the
    // next byte.
    packet[1] = static_cast<std::uint8_t>(0x40 | pid >> 8);
    packet[2] = static_cast<std::uint8_t>(pid);
    packet[3] = 0x10;
    // Pointer field 0: the section begins in the very next byte, which is why it is copied to
    // offset 5. The rest of the packet keeps its 0xFF stuffing.
    packet[4] = 0x00;
    std::copy(section.begin(), section.end(), packet.begin() + 5);
    return packet;
}

// Takes the data by value because the end marker is appended to it. Time runs from the first push
// until GetTable returns the marker's table, which lies behind everything else in the stream. The
// marker's PID must not carry table 0x02 in the file itself, or the wait would end early.
double OurSections(Bytes data)
{
    const PID markerPid = 0x1FF0;
    Bytes marker = EndMarker(markerPid);
    data.insert(data.end(), marker.begin(), marker.end());
    Feeder* feeder = new Feeder();
    feeder->AddRef();
    IBaseFilter* sections = nullptr;
    CreateMpeg2SectionsFilter(IID_IBaseFilter, reinterpret_cast<void**>(&sections));
    ComPtr<IMpeg2Data> tables;
    sections->QueryInterface(IID_IMpeg2Data, tables.put_void());
    double seconds = 0;
    {
        Chain chain({feeder, MakeDemux(MakeMediaType(MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL), 0),
                     sections});
        ComPtr<ISectionList> list;
        // Asked before the data flows, so that the marker's PID is collected.
        std::thread waiter([&] { tables->GetTable(markerPid, 0x02, nullptr, 120000, list.put()); });
        // Gives the waiter thread time to place its request before any data flows; the clock
        // starts only afterwards, so this pause is not counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto start = Clock::now();
        feeder->Feed(data);
        waiter.join();
        seconds = SecondsSince(start);
        if (!list)
            std::printf("  (the sections filter never saw the end marker)\n");
    }
    tables.reset();
    feeder->Release();
    return data.size() / seconds / 1e6;
}

// --- Many receivers on one group -----------------------------------------------

struct ReceiverRun {
    // CPU seconds used per second of sending, where 1.0 is one core kept busy. The sender's own
    // share is included, equally in the shared and the separate case.
    double cpuPerSecond;
    double receivedShare;  // of what was sent, averaged over the receivers
    long addedKilobytes;   // resident memory the receivers added while running
};

// Sends datagrams of seven packets at the rate: the packets of `content` in turn, or
// null packets when it is empty.
void SendAtRate(std::uint32_t group, std::uint16_t port, double megabitsPerSecond, double seconds,
                std::uint64_t* sentBytes, const Bytes& content = {})
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    // TTL 0 keeps the datagrams on this host.
    unsigned char ttl = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = group;
    target.sin_port = port;
    // The default content is seven null packets: sync byte 0x47 and PID 0x1FFF in each. It goes
    // out unchanged when `content` holds less than one full datagram.
    Bytes datagram(7 * 188, 0x00);
    for (int i = 0; i < 7; ++i) {
        datagram[i * 188] = 0x47;
        datagram[i * 188 + 1] = 0x1F;
        datagram[i * 188 + 2] = 0xFF;
    }
    // Seconds per datagram: 1316 bytes are 10528 bits, so 40 Mbit/s gives about 263 microseconds.
    double interval = datagram.size() * 8 / (megabitsPerSecond * 1e6);
    auto start = Clock::now();
    std::uint64_t sent = 0;
    const std::size_t chunks = content.size() / datagram.size();
    for (std::uint64_t n = 0; SecondsSince(start) < seconds; ++n) {
        // Due times are counted from the start, not from the last send, so a late wake-up is made
        // good by the following sends and the average rate holds.
        auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n * interval));
        std::this_thread::sleep_until(due);
        if (chunks > 0)
            std::copy_n(content.begin() + static_cast<long>((n % chunks) * datagram.size()), datagram.size(),
                        datagram.begin());
        if (sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target) > 0)
            sent += datagram.size();
    }
    close(fd);
    *sentBytes = sent;
}

// `count` receivers on one group at 40 Mbit/s, each into a counter; with `pids`, each
// through a demultiplexer mapped to the PID of its turn, the group carrying `content`.
ReceiverRun OurReceivers(int count, double seconds, const std::vector<ULONG>& pids = {}, const Bytes& content = {},
                         std::uint8_t subnet = 78)
{
    // The subnet and the process id form the group: process 0x1234 gets 18 and 52 as its last two
    // octets, and port 34660. Runs that must not share a group pass different subnets.
    std::uint32_t group = htonl((239u << 24) | (static_cast<std::uint32_t>(subnet) << 16) | (getpid() & 0xFFFF));
    std::uint16_t port = htons(static_cast<std::uint16_t>(30000 + getpid() % 10000));
    std::vector<Counter*> counters;
    std::vector<std::unique_ptr<Chain>> chains;
    long before = ResidentKilobytes();
    for (int i = 0; i < count; ++i) {
        IBaseFilter* receiver = nullptr;
        CreateMulticastReceiver(IID_IBaseFilter, reinterpret_cast<void**>(&receiver));
        ComPtr<IReceiverAddressConfig> config;
        receiver->QueryInterface(IID_IReceiverAddressConfig, config.put_void());
        config->SetGroupAddress(group, port);
        config->SetAdapterAddress(htonl(INADDR_LOOPBACK));
        Counter* counter = new Counter();
        counter->AddRef();
        counters.push_back(counter);
        std::vector<IBaseFilter*> filters{receiver};
        if (!pids.empty())
            filters.push_back(MakeDemux(MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, GUID_NULL),
                                        pids[static_cast<std::size_t>(i) % pids.size()]));
        filters.push_back(counter);
        chains.push_back(std::make_unique<Chain>(filters));
    }
    // Read once all chains are playing, so building them does not count as CPU time; the memory
    // reading, by contrast, was taken before the first receiver was made.
    double cpu = CpuSeconds();
    std::uint64_t sent = 0;
    SendAtRate(group, port, 40, seconds, &sent, content);
    // Lets datagrams still queued when the sender stops reach the counters before they are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double used = CpuSeconds() - cpu;
    long added = ResidentKilobytes() - before;
    // Each counter is set against all bytes sent. Directly behind receivers, 1.0 means nothing was
    // lost; behind demultiplexers the share is only the payload of one PID out of the whole
    // multiplex, so it is small by nature.
    double share = 0;
    for (Counter* counter : counters)
        share += sent ? double(counter->bytes) / sent : 0;
    chains.clear();
    for (Counter* counter : counters)
        counter->Release();
    return {used / seconds, share / count, added};
}

// The same number of sockets of their own, each joined and read by its own
// thread: what one socket per receiver would cost.
ReceiverRun SeparateSockets(int count, double seconds)
{
    std::uint32_t group = htonl((239u << 24) | (79u << 16) | (getpid() & 0xFFFF));
    std::uint16_t port = htons(static_cast<std::uint16_t>(30000 + getpid() % 10000));
    std::atomic<bool> stop{false};
    // Sized once and not grown: atomics cannot be moved, and the reader threads hold references to
    // the elements.
    std::vector<std::atomic<std::uint64_t>> received(count);
    std::vector<std::thread> readers;
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1, size = 8 * 1024 * 1024;
        // Needed for several sockets to bind the same group and port; each of them then gets its
        // own copy of every multicast datagram.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        // recv gives up after 100 ms without data, so a reader notices `stop` even when nothing
        // more arrives.
        timeval timeout{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Bound to the group instead of any address, so datagrams sent to other groups on the same
        // port are not delivered here.
        local.sin_addr.s_addr = group;
        local.sin_port = port;
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = group;
        membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
        sockets.push_back(fd);
        readers.emplace_back([fd, &stop, &received, i] {
            std::uint8_t buffer[2048];
            while (!stop) {
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got > 0)
                    received[i] += static_cast<std::uint64_t>(got);
            }
        });
    }
    double cpu = CpuSeconds();
    std::uint64_t sent = 0;
    SendAtRate(group, port, 40, seconds, &sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double used = CpuSeconds() - cpu;
    // The order matters: readers finish before their descriptors are closed, so none calls recv on
    // a closed number. The counts are then final as well.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    for (int fd : sockets)
        close(fd);
    double share = 0;
    for (auto& r : received)
        share += sent ? double(r) / sent : 0;
    // Memory is not measured here, and main does not print it for this run.
    return {used / seconds, share / count, 0};
}

// For an even number of values this takes the upper of the two middle ones: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The receivers + demultiplexers run, in turn with the sockets reading the live tables
// and without, `rounds` times each (each run on a group of its own, so that a lingering
// socket of the run before is closed): the medians of both.
void LiveTablesCost(int receivers, double seconds, int rounds, const std::vector<ULONG>& pids, const Bytes& content)
{
    std::vector<double> with, without;
    for (int round = 0; round < rounds; ++round)
        for (bool read : {true, false}) {
            // Set before the run creates its receivers, so that the sockets they open follow it.
            // Taking both settings in each round spreads any drift of the machine's load over
            // both.
            KeepReadingLiveTables(read);
            const ReceiverRun run = OurReceivers(receivers, seconds, pids, content, read ? 80 : 81);
            (read ? with : without).push_back(run.cpuPerSecond);
        }
    // The last run had the reading switched off; this leaves it on.
    KeepReadingLiveTables(true);
    std::printf("Live tables, %d receivers + demultiplexers, medians of %d runs each:\n", receivers, rounds);
    // Shows the spread beside the median, so a difference smaller than the spread can be
    // recognised as noise. It needs at least one run, as it reads the smallest and the largest.
    auto range = [](const char* what, const std::vector<double>& runs) {
        std::printf("  %-44s %6.3f CPU s/s (runs %.3f to %.3f)\n", what, Median(runs),
                    *std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()));
    };
    range("sockets reading the live tables", with);
    range("sockets without them (before)", without);
    // Medians of 0.300 with and 0.240 without print +0.060 and +25.0 %.
    std::printf("  %-44s %+6.3f CPU s/s (%+.1f %%)\n", "difference", Median(with) - Median(without),
                100 * (Median(with) / Median(without) - 1));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string file = QUOVANEL_DEMO_TS;
    std::size_t megabytes = 200;
    int receivers = 36;
    double seconds = 3;
    int rounds = 5;
    // Options come in pairs of name and value: a last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--file")
            file = argv[i + 1];
        else if (option == "--megabytes")
            megabytes = std::strtoul(argv[i + 1], nullptr, 10);
        else if (option == "--receivers")
            receivers = std::atoi(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    EnsureGstInitialised();
    std::ifstream input(file, std::ios::binary);
    Bytes once(std::istreambuf_iterator<char>(input), {});
    // Cut to whole packets, so that repeated copies stay aligned: 1000 bytes become 940. A file
    // that is missing or shorter than one packet ends up empty and is reported below.
    once.resize(once.size() / 188 * 188);
    if (once.empty()) {
        std::fprintf(stderr, "filters_bench: cannot read %s\n", file.c_str());
        return 1;
    }
    Bytes data;
    // Appends whole copies only, so the size can go past the one asked for: a 30 MB file with 200
    // wanted gives 210 MB.
    while (data.size() < megabytes * 1000 * 1000)
        data.insert(data.end(), once.begin(), once.end());
    std::uint16_t video = FindVideoPid(once);
    std::printf("%s repeated to %.0f MB, video PID 0x%04X\n", file.c_str(), data.size() / 1e6, video);

    std::printf("Elementary stream of the video PID (TS bytes in per second):\n");
    double ours = OurDemux(data, video);
    // Report wants seconds, but OurDemux returns a rate; dividing the size by it turns it back,
    // and Report prints the same rate again.
    Report("our demultiplexer filter", data.size(), data.size() / ours / 1e6, 0);
    char pad[64];
    // tsdemux names its pads after the PID in hexadecimal, so PID 0x0100 gives d.video_0_0100,
    // where d is the element's name in the description.
    std::snprintf(pad, sizeof pad, "d.video_0_%04x", video);
    double tsdemux =
        GstPipelineRate(data, "appsrc name=src ! tsdemux name=d " + std::string(pad) + " ! fakesink sync=false");
    if (tsdemux > 0)
        Report("GStreamer tsdemux", data.size(), data.size() / tsdemux / 1e6, ours);
    double ffmpeg = FfmpegRate(data);
    if (ffmpeg > 0)
        Report("FFmpeg -c copy (process, file read)", data.size(), data.size() / ffmpeg / 1e6, ours);

    std::printf("Section assembly of PAT, SDT and PMTs (TS bytes in per second):\n");
    double sections = OurSections(data);
    Report("our demultiplexer + sections filter", data.size(), data.size() / sections / 1e6, 0);
    double tsparse = GstPipelineRate(data, "appsrc name=src ! tsparse ! fakesink sync=false");
    if (tsparse > 0)
        Report("GStreamer tsparse", data.size(), data.size() / tsparse / 1e6, sections);

    const char* netns = std::getenv("QUOVANEL_IN_NETNS");
    if (netns == nullptr || std::string(netns) != "1") {
        std::printf("Receivers: skipped (run inside scripts/test-env.sh)\n");
        return 0;
    }
    std::printf("%d receivers on one group at 40 Mbit/s for %.0f s:\n", receivers, seconds);
    ReceiverRun shared = OurReceivers(receivers, seconds);
    std::printf("  %-44s %6.2f CPU s/s, %5.1f %% received, %ld kB resident added\n",
                "our receivers (one shared socket, GStreamer)", shared.cpuPerSecond, 100 * shared.receivedShare,
                shared.addedKilobytes);
    std::vector<ULONG> videoPids;
    for (const demo::DemoProgram& programme : demo::kPrograms)
        videoPids.push_back(programme.videoPid);
    // Passes the file's single copy, not the repeated data, because SendAtRate starts again from
    // the beginning by itself.
    ReceiverRun demultiplexed = OurReceivers(receivers, seconds, videoPids, once, 77);
    std::printf("  %-44s %6.2f CPU s/s, %.1f %% of the multiplex handed on per receiver\n",
                "our receivers + demultiplexers, one PID each", demultiplexed.cpuPerSecond,
                100 * demultiplexed.receivedShare);
    ReceiverRun separate = SeparateSockets(receivers, seconds);
    std::printf("  %-44s %6.2f CPU s/s, %5.1f %% received\n", "bare sockets, one per receiver, recv only",
                separate.cpuPerSecond, 100 * separate.receivedShare);
    LiveTablesCost(receivers, seconds, rounds, videoPids, once);
    return 0;
}
