#include "filters/receiver/multicast_socket.h"

#include "filters/receiver/gop_cache.h"
#include "filters/receiver/ts_datagram.h"
#include "ts/packet.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Room for half a second of a 40 Mbit/s stream arriving in one burst.
constexpr int WantedReceiveBuffer = 8 * 1024 * 1024;
constexpr unsigned DatagramsPerRead = 32;
constexpr std::size_t DatagramRoom = 16384;
// The shortest the reader lets datagrams gather between reads: at 40 Mbit/s
// about twenty, a few tens of kilobytes of the receive buffer.
constexpr auto GatherTime = std::chrono::milliseconds(4);
// The longest the reader waits for a datagram: an idle socket's linger is
// checked this often. It wakes earlier when gathered packets fall due.
constexpr auto QuietPoll = std::chrono::milliseconds(250);
// A group silent this long is joined again, and again after as long while it stays
// silent: an adapter removed and made again has lost its memberships, and a switch or
// router that forgot the join (a querier restarted) forwards the group again.
constexpr auto RejoinAfter = std::chrono::seconds(2);

struct Subscriber {
    PacketSink sink;
    PidSelection selection;
    std::vector<std::uint8_t> pending;  // gathered packets not yet handed out
    Clock::time_point pendingSince;
};

struct SharedSocket {
    MulticastKey key;
    int fd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::mutex sinksLock;
    // Guarded by sinksLock:
    std::map<std::uint64_t, Subscriber> subscribers;
    std::array<std::vector<Subscriber*>, ts::PidCount> routes;  // the subscribers of each PID
    std::vector<Subscriber*> everything;                        // subscribers of every packet
    GopCache cache;
    Clock::time_point idleSince;
    std::mutex healthLock;
    // Guarded by healthLock; counted by the reader:
    ts::StreamHealth health;
    ts::Tr101290 indicators;
    ts::DatagramSenders senders;
    ts::LiveTables tables;
    bool readsTables = true;  // set when opened
    bool ended = false;       // the linger ran out: the reader has left the group and returned

    SharedSocket() = default;
    SharedSocket(const SharedSocket&) = delete;
    SharedSocket& operator=(const SharedSocket&) = delete;
    // A socket still lingering when the process ends.
    ~SharedSocket();
};

std::atomic<bool> LiveTablesRead{true};
std::mutex RegistryLock;
std::map<MulticastKey, std::shared_ptr<SharedSocket>> SocketsByKey;  // guarded by RegistryLock
std::map<std::uint64_t, std::shared_ptr<SharedSocket>> SocketsBySubscription;
std::uint64_t LastSubscription = 0;

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void SetLargeReceiveBuffer(int fd)
{
    int size = WantedReceiveBuffer;
    // SO_RCVBUFFORCE passes the system limit when the process may do so;
    // SO_RCVBUF is clamped to the limit otherwise.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Every socket and its wake-up take a descriptor each: a long channel list
// passes the usual soft limit of 1024 long before the hard one.
void RaiseDescriptorLimit()
{
    static std::once_flag raised;
    std::call_once(raised, [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

// The index of the interface that has the IPv4 address; 0 (the routing
// table's choice) when none has.
unsigned InterfaceIndexOf(std::uint32_t adapter)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    unsigned index = 0;
    for (ifaddrs* entry = list; entry != nullptr && index == 0; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == adapter)
            index = if_nametoindex(entry->ifa_name);
    freeifaddrs(list);
    return index;
}

sockaddr_in6 Ipv6Address(const std::array<std::uint8_t, 16>& bytes, std::uint16_t port)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = port;
    std::memcpy(&address.sin6_addr, bytes.data(), bytes.size());
    return address;
}

// Joins (or leaves) the key's group on its adapter: of every source, or of
// the key's one source. False with errno set when the kernel refuses; `step`
// names the option.
bool Membership(int fd, const MulticastKey& key, bool join, const char** step)
{
    if (key.Ipv6()) {
        const unsigned index = InterfaceIndexOf(key.adapter);
        if (key.HasSource()) {
            group_source_req request{};
            request.gsr_interface = index;
            const sockaddr_in6 group = Ipv6Address(key.group6, 0), source = Ipv6Address(key.source6, 0);
            std::memcpy(&request.gsr_group, &group, sizeof group);
            std::memcpy(&request.gsr_source, &source, sizeof source);
            *step = join ? "MCAST_JOIN_SOURCE_GROUP" : "MCAST_LEAVE_SOURCE_GROUP";
            return setsockopt(fd, IPPROTO_IPV6, join ? MCAST_JOIN_SOURCE_GROUP : MCAST_LEAVE_SOURCE_GROUP, &request,
                              sizeof request) == 0;
        }
        group_req request{};
        request.gr_interface = index;
        const sockaddr_in6 group = Ipv6Address(key.group6, 0);
        std::memcpy(&request.gr_group, &group, sizeof group);
        *step = join ? "MCAST_JOIN_GROUP" : "MCAST_LEAVE_GROUP";
        return setsockopt(fd, IPPROTO_IPV6, join ? MCAST_JOIN_GROUP : MCAST_LEAVE_GROUP, &request, sizeof request) == 0;
    }
    if (key.HasSource()) {
        ip_mreq_source membership{};
        membership.imr_multiaddr.s_addr = key.group;
        membership.imr_interface.s_addr = key.adapter;
        membership.imr_sourceaddr.s_addr = key.source;
        *step = join ? "IP_ADD_SOURCE_MEMBERSHIP" : "IP_DROP_SOURCE_MEMBERSHIP";
        return setsockopt(fd, IPPROTO_IP, join ? IP_ADD_SOURCE_MEMBERSHIP : IP_DROP_SOURCE_MEMBERSHIP, &membership,
                          sizeof membership) == 0;
    }
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = key.group;
    membership.imr_interface.s_addr = key.adapter;
    *step = join ? "IP_ADD_MEMBERSHIP" : "IP_DROP_MEMBERSHIP";
    return setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &membership, sizeof membership) ==
           0;
}

// Bound to the group and port, so that the socket takes no other group's
// datagrams of the port; and without IP_MULTICAST_ALL, which would hand it
// those of every group joined on that port anywhere in the system.
bool BindToGroup(int fd, const MulticastKey& key, const char** step)
{
    int off = 0;
    if (key.Ipv6()) {
        *step = "IPV6_MULTICAST_ALL";
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &off, sizeof off) != 0)
            return false;
        const sockaddr_in6 local = Ipv6Address(key.group6, key.port);
        *step = "bind";
        return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    *step = "IP_MULTICAST_ALL";
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = key.group;
    local.sin_port = key.port;
    *step = "bind";
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool OpenSocket(SharedSocket& socket, std::string* error)
{
    const MulticastKey& key = socket.key;
    socket.fd = ::socket(key.Ipv6() ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) {
        *error = SystemError("socket");
        return false;
    }
    int on = 1;
    setsockopt(socket.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetLargeReceiveBuffer(socket.fd);
    const char* step = nullptr;
    if (!BindToGroup(socket.fd, key, &step) || !Membership(socket.fd, key, true, &step)) {
        *error = SystemError(step);
        return false;
    }
    socket.wakeFd = eventfd(0, EFD_CLOEXEC);
    if (socket.wakeFd < 0) {
        *error = SystemError("eventfd");
        return false;
    }
    return true;
}

void CloseSocket(SharedSocket& socket)
{
    if (socket.wakeFd >= 0)
        close(socket.wakeFd);
    if (socket.fd >= 0)
        close(socket.fd);  // closing drops the membership
    socket.wakeFd = socket.fd = -1;
}

// Rebuilds the PID routes after a subscriber came, went or changed its selection.
void Route(SharedSocket& socket)
{
    for (auto& route : socket.routes)
        route.clear();
    socket.everything.clear();
    for (auto& [id, subscriber] : socket.subscribers) {
        if (subscriber.selection.everything) {
            socket.everything.push_back(&subscriber);
            continue;
        }
        for (std::size_t pid = 0; pid < ts::PidCount; ++pid)
            if (subscriber.selection.pids[pid])
                socket.routes[pid].push_back(&subscriber);
    }
}

void Gather(Subscriber& subscriber, const std::uint8_t* packets, std::size_t size, Clock::time_point now)
{
    if (subscriber.pending.empty())
        subscriber.pendingSince = now;
    subscriber.pending.insert(subscriber.pending.end(), packets, packets + size);
}

void HandOutPending(Subscriber& subscriber)
{
    if (subscriber.pending.empty())
        return;
    subscriber.sink(subscriber.pending.data(), subscriber.pending.size());
    subscriber.pending.clear();
}

// Hands out what has gathered long enough, or enough of it.
void HandOutDue(SharedSocket& socket, Clock::time_point now)
{
    for (auto& [id, subscriber] : socket.subscribers)
        if (!subscriber.pending.empty() &&
            (subscriber.pending.size() >= HandOutBytes || now - subscriber.pendingSince >= HandOutAge))
            HandOutPending(subscriber);
}

// The packets of one read: into the cache, and sorted by PID to their subscribers.
void Distribute(SharedSocket& socket, const std::vector<std::uint8_t>& packets)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(socket.sinksLock);
    socket.cache.Push(packets.data(), packets.size());
    for (Subscriber* subscriber : socket.everything)
        Gather(*subscriber, packets.data(), packets.size(), now);
    for (std::size_t at = 0; at + ts::PacketSize <= packets.size(); at += ts::PacketSize) {
        const std::uint8_t* packet = packets.data() + at;
        for (Subscriber* subscriber : socket.routes[ts::PacketPid(packet)])
            Gather(*subscriber, packet, ts::PacketSize, now);
    }
    HandOutDue(socket, now);
}

// After a read: hands out what waits (everything, when the stream is slow
// and nothing would gather before it falls due), and ends the linger of a
// socket nobody has subscribed to for IdleLinger. The time the reader may
// wait for the next datagram, or none when it is to return: many groups of
// slow streams cost a wake-up per datagram, not one per period.
std::optional<Clock::duration> Tick(SharedSocket& socket, bool slow)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(socket.sinksLock);
    if (slow)
        for (auto& [id, subscriber] : socket.subscribers)
            HandOutPending(subscriber);
    HandOutDue(socket, now);
    Clock::duration wait = QuietPoll;
    if (socket.subscribers.empty()) {
        if (now - socket.idleSince >= IdleLinger) {
            const char* step = nullptr;
            Membership(socket.fd, socket.key, false, &step);
            socket.ended = true;
            return std::nullopt;
        }
        wait = std::min(wait, socket.idleSince + IdleLinger - now);
    }
    for (auto& [id, subscriber] : socket.subscribers)
        if (!subscriber.pending.empty())
            wait = std::min(wait, subscriber.pendingSince + HandOutAge - now);
    return wait;
}

// Who sent a datagram, from its source address.
ts::DatagramSender SenderOf(const sockaddr_storage& source)
{
    ts::DatagramSender sender;
    if (source.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(source);
        std::memcpy(sender.address.data(), &address.sin6_addr, sizeof address.sin6_addr);
        sender.ipv6 = true;
        sender.port = ntohs(address.sin6_port);
    } else if (source.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(source);
        std::memcpy(sender.address.data(), &address.sin_addr, sizeof address.sin_addr);
        sender.port = ntohs(address.sin_port);
    }
    return sender;
}

// Reads what is waiting, up to DatagramsPerRead datagrams: how many were read.
int ReadOnce(SharedSocket& socket, std::vector<std::uint8_t>& room, TsPacketSplitter& splitter,
             std::vector<std::uint8_t>& packets)
{
    mmsghdr messages[DatagramsPerRead];
    iovec vectors[DatagramsPerRead];
    sockaddr_storage sources[DatagramsPerRead];
    for (unsigned i = 0; i < DatagramsPerRead; ++i) {
        vectors[i] = {room.data() + i * DatagramRoom, DatagramRoom};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
    }
    const int count = recvmmsg(socket.fd, messages, DatagramsPerRead, MSG_DONTWAIT, nullptr);
    packets.clear();
    {
        // Every datagram is counted, whoever takes its packets.
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> counting(socket.healthLock);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* datagram = room.data() + i * DatagramRoom;
            DatagramPayload payload = StripRtpHeader(datagram, messages[i].msg_len);
            const std::size_t before = packets.size();
            splitter.Split(payload.data, payload.size, packets);
            socket.health.CountDatagram(packets.data() + before, packets.size() - before, now,
                                        RtpSequenceNumber(datagram, messages[i].msg_len));
            socket.indicators.Count(payload.data, payload.size, now);
            socket.senders.Count(SenderOf(sources[i]), now);
            if (socket.readsTables)
                socket.tables.Push(packets.data() + before, packets.size() - before);
        }
    }
    if (!packets.empty())
        Distribute(socket, packets);
    return count;
}

int Milliseconds(Clock::duration duration)
{
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

// How long the reader lets datagrams gather before its next read: none while
// reads come back full; GatherTime after a failed read (a pending socket
// error is cleared by it; the pause keeps a socket that keeps failing from
// spinning the thread); else the time half a read's datagrams take at the
// rate just seen, from GatherTime to HandOutAge. A slow stream is thus read
// about every HandOutAge, not at every datagram: many groups cost a few
// wake-ups each, and a busy one's receive buffer holds a few tens of
// kilobytes at a time.
Clock::duration GatherTimeAfter(int ready, int count, Clock::duration sinceLastRead)
{
    if (ready <= 0 || static_cast<unsigned>(count) >= DatagramsPerRead)
        return Clock::duration::zero();
    if (count <= 0)
        return GatherTime;
    const Clock::duration halfRead = sinceLastRead / count * (DatagramsPerRead / 2);
    return std::clamp<Clock::duration>(halfRead, GatherTime, HandOutAge);
}

// Leaves the group and joins it again on the key's adapter; either step may fail
// while the adapter is gone, and is tried again at the next call.
void Rejoin(const SharedSocket& socket)
{
    const char* step = nullptr;
    Membership(socket.fd, socket.key, false, &step);
    Membership(socket.fd, socket.key, true, &step);
}

void ReadDatagrams(SharedSocket* socket)
{
    std::vector<std::uint8_t> room(DatagramsPerRead * DatagramRoom);
    TsPacketSplitter splitter;
    std::vector<std::uint8_t> packets;
    pollfd fds[2] = {{socket->fd, POLLIN, 0}, {socket->wakeFd, POLLIN, 0}};
    Clock::duration wait = QuietPoll, gather = Clock::duration::zero();
    Clock::time_point lastRead = Clock::now(), lastJoin = lastRead;
    for (;;) {
        // While datagrams gather, only the stop wakes the reader.
        if (gather > Clock::duration::zero() && poll(&fds[1], 1, Milliseconds(gather)) > 0)
            return;
        const int ready = poll(fds, 2, std::max(Milliseconds(wait), 1));
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        const int count = ready > 0 && (fds[0].revents & POLLIN) ? ReadOnce(*socket, room, splitter, packets) : 0;
        const Clock::time_point now = Clock::now();
        const Clock::duration sinceLastRead = now - lastRead;
        if (count > 0)
            lastRead = now;
        else if (now - lastRead >= RejoinAfter && now - lastJoin >= RejoinAfter) {
            Rejoin(*socket);
            lastJoin = now;
        }
        const std::optional<Clock::duration> next = Tick(*socket, count > 0 && sinceLastRead >= HandOutAge);
        if (!next)
            return;
        wait = *next;
        gather = GatherTimeAfter(ready, count, sinceLastRead);
    }
}

void StopReader(SharedSocket& socket)
{
    std::uint64_t one = 1;
    if (write(socket.wakeFd, &one, sizeof one) < 0) {
        // An eventfd write fails only on counter overflow, which one write cannot cause.
    }
    if (socket.reader.joinable())
        socket.reader.join();
}

SharedSocket::~SharedSocket()
{
    if (reader.joinable())
        StopReader(*this);
    CloseSocket(*this);
}

}  // namespace

namespace {

// Closes the sockets nobody subscribes to whose linger has run out, and,
// when `kept` is given, those of every other key. Under RegistryLock.
void CloseIdleSockets(const MulticastKey* kept)
{
    for (auto it = SocketsByKey.begin(); it != SocketsByKey.end();) {
        SharedSocket& socket = *it->second;
        bool idle;
        {
            std::lock_guard<std::mutex> lock(socket.sinksLock);
            idle = socket.subscribers.empty() && (socket.ended || (kept != nullptr && !(socket.key == *kept)));
        }
        if (!idle) {
            ++it;
            continue;
        }
        // The reader never takes the registry lock, so it cannot wait on us.
        StopReader(socket);
        CloseSocket(socket);
        it = SocketsByKey.erase(it);
    }
}

// Appends the cached packets of every PID `after` selects and `before` did not.
void AppendNewlySelected(const GopCache& cache, const PidSelection& before, const PidSelection& after,
                         std::vector<std::uint8_t>& out)
{
    if (after.everything)
        return;
    for (std::size_t pid = 0; pid < ts::PidCount; ++pid)
        if (after.pids[pid] && (before.everything || !before.pids[pid]))
            cache.AppendCached(static_cast<std::uint16_t>(pid), out);
}

// Under the socket's sinksLock: the subscriber's new selection, handing it
// what it has gathered and then the cache of the PIDs it newly selects.
void Select(SharedSocket& socket, Subscriber& subscriber, const PidSelection& selection, bool fresh)
{
    HandOutPending(subscriber);
    PidSelection before = subscriber.selection;
    if (fresh)
        before = PidSelection{false, {}};
    subscriber.selection = selection;
    Route(socket);
    AppendNewlySelected(socket.cache, before, selection, subscriber.pending);
    HandOutPending(subscriber);
}

}  // namespace

bool MulticastKey::Ipv6() const
{
    return group == 0 && group6 != std::array<std::uint8_t, 16>{};
}

bool MulticastKey::HasSource() const
{
    return source != 0 || source6 != std::array<std::uint8_t, 16>{};
}

std::uint64_t SubscribeMulticast(const MulticastKey& key, PacketSink sink, std::string* error,
                                 const PidSelection& selection)
{
    RaiseDescriptorLimit();
    std::lock_guard<std::mutex> registry(RegistryLock);
    CloseIdleSockets(nullptr);
    std::shared_ptr<SharedSocket>& socket = SocketsByKey[key];
    const std::uint64_t subscription = LastSubscription + 1;
    for (;;) {
        if (!socket) {
            auto fresh = std::make_shared<SharedSocket>();
            fresh->key = key;
            fresh->readsTables = LiveTablesRead;
            if (!OpenSocket(*fresh, error)) {
                CloseSocket(*fresh);
                SocketsByKey.erase(key);
                return 0;
            }
            fresh->reader = std::thread(ReadDatagrams, fresh.get());
            socket = fresh;
        }
        std::unique_lock<std::mutex> lock(socket->sinksLock);
        if (socket->ended) {
            // Its linger ran out since CloseIdleSockets looked: a fresh one takes over.
            lock.unlock();
            StopReader(*socket);
            CloseSocket(*socket);
            socket.reset();
            continue;
        }
        Subscriber& subscriber = socket->subscribers[subscription];
        subscriber.sink = std::move(sink);
        Select(*socket, subscriber, selection, true);
        break;
    }
    LastSubscription = subscription;
    SocketsBySubscription.emplace(subscription, socket);
    CloseIdleSockets(&key);
    return subscription;
}

void SelectMulticastPids(std::uint64_t subscription, const PidSelection& selection)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    auto found = SocketsBySubscription.find(subscription);
    if (found == SocketsBySubscription.end())
        return;
    SharedSocket& socket = *found->second;
    std::lock_guard<std::mutex> lock(socket.sinksLock);
    Select(socket, socket.subscribers[subscription], selection, false);
}

void UnsubscribeMulticast(std::uint64_t subscription)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    auto found = SocketsBySubscription.find(subscription);
    if (found == SocketsBySubscription.end())
        return;
    SharedSocket& socket = *found->second;
    {
        std::lock_guard<std::mutex> lock(socket.sinksLock);
        socket.subscribers.erase(subscription);
        Route(socket);
        socket.idleSince = Clock::now();
    }
    SocketsBySubscription.erase(found);
}

std::size_t OpenMulticastSocketCount()
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    CloseIdleSockets(nullptr);
    return SocketsByKey.size();
}

namespace {

std::shared_ptr<SharedSocket> SocketOf(const MulticastKey& key)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    auto found = SocketsByKey.find(key);
    return found == SocketsByKey.end() ? nullptr : found->second;
}

}  // namespace

bool ReadMulticastHealth(const MulticastKey& key, const std::function<void(const ts::StreamHealth&)>& read)
{
    const std::shared_ptr<SharedSocket> socket = SocketOf(key);
    if (!socket)
        return false;
    std::lock_guard<std::mutex> counting(socket->healthLock);
    read(socket->health);
    return true;
}

bool ReadMulticastTransport(const MulticastKey& key, const std::function<void(MulticastTransport&)>& read)
{
    const std::shared_ptr<SharedSocket> socket = SocketOf(key);
    if (!socket)
        return false;
    std::lock_guard<std::mutex> counting(socket->healthLock);
    MulticastTransport transport{socket->health, socket->indicators, socket->senders, socket->tables};
    read(transport);
    return true;
}

void KeepReadingLiveTables(bool read)
{
    LiveTablesRead = read;
}

std::size_t MulticastReceiveBufferSize(const MulticastKey& key)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    auto found = SocketsByKey.find(key);
    if (found == SocketsByKey.end())
        return 0;
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(found->second->fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return static_cast<std::size_t>(size);
}
