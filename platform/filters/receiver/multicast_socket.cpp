#include "platform/filters/receiver/multicast_socket.h"

#include "platform/filters/receiver/ts_datagram.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Room for half a second of a 40 Mbit/s stream arriving in one burst.
constexpr int WantedReceiveBuffer = 8 * 1024 * 1024;
constexpr unsigned DatagramsPerRead = 32;
constexpr std::size_t DatagramRoom = 16384;
// After a read that emptied the socket, the reader waits this long before
// the next one, so that each hand-out carries several datagrams: at 40 Mbit/s
// about eight, a few kilobytes of the receive buffer.
constexpr auto GatherTime = std::chrono::milliseconds(2);

struct SharedSocket {
    MulticastKey key;
    int fd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::mutex sinksLock;
    std::map<std::uint64_t, PacketSink> sinks;  // guarded by sinksLock
};

std::mutex RegistryLock;
std::map<MulticastKey, std::shared_ptr<SharedSocket>> SocketsByKey;   // guarded by RegistryLock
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

bool OpenSocket(SharedSocket& socket, std::string* error)
{
    const MulticastKey& key = socket.key;
    socket.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) {
        *error = SystemError("socket");
        return false;
    }
    int on = 1;
    setsockopt(socket.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetLargeReceiveBuffer(socket.fd);
    // Without this, a socket bound to a port also gets the datagrams of every
    // other group joined on that port anywhere in the system.
    int off = 0;
    if (setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0) {
        *error = SystemError("IP_MULTICAST_ALL");
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = key.group;
    local.sin_port = key.port;
    if (bind(socket.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        *error = SystemError("bind");
        return false;
    }
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = key.group;
    membership.imr_interface.s_addr = key.adapter;
    if (setsockopt(socket.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        *error = SystemError("IP_ADD_MEMBERSHIP");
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

void HandOut(SharedSocket& socket, const std::vector<std::uint8_t>& packets)
{
    std::lock_guard<std::mutex> lock(socket.sinksLock);
    for (auto& entry : socket.sinks)
        entry.second(packets.data(), packets.size());
}

void ReadDatagrams(SharedSocket* socket)
{
    std::vector<std::uint8_t> room(DatagramsPerRead * DatagramRoom);
    mmsghdr messages[DatagramsPerRead];
    iovec vectors[DatagramsPerRead];
    TsPacketSplitter splitter;
    std::vector<std::uint8_t> packets;
    pollfd fds[2] = {{socket->fd, POLLIN, 0}, {socket->wakeFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        for (unsigned i = 0; i < DatagramsPerRead; ++i) {
            vectors[i] = {room.data() + i * DatagramRoom, DatagramRoom};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int count = recvmmsg(socket->fd, messages, DatagramsPerRead, MSG_DONTWAIT, nullptr);
        if (count <= 0) {
            // A pending socket error is cleared by the failed read; pausing
            // keeps a socket that keeps failing from spinning the thread.
            std::this_thread::sleep_for(GatherTime);
            continue;
        }
        packets.clear();
        for (int i = 0; i < count; ++i) {
            DatagramPayload payload = StripRtpHeader(room.data() + i * DatagramRoom, messages[i].msg_len);
            splitter.Split(payload.data, payload.size, packets);
        }
        if (!packets.empty())
            HandOut(*socket, packets);
        if (static_cast<unsigned>(count) < DatagramsPerRead)
            std::this_thread::sleep_for(GatherTime);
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

}  // namespace

std::uint64_t SubscribeMulticast(const MulticastKey& key, PacketSink sink, std::string* error)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    std::shared_ptr<SharedSocket>& socket = SocketsByKey[key];
    if (!socket) {
        auto fresh = std::make_shared<SharedSocket>();
        fresh->key = key;
        if (!OpenSocket(*fresh, error)) {
            CloseSocket(*fresh);
            SocketsByKey.erase(key);
            return 0;
        }
        fresh->reader = std::thread(ReadDatagrams, fresh.get());
        socket = fresh;
    }
    std::uint64_t subscription = ++LastSubscription;
    {
        std::lock_guard<std::mutex> lock(socket->sinksLock);
        socket->sinks.emplace(subscription, std::move(sink));
    }
    SocketsBySubscription.emplace(subscription, socket);
    return subscription;
}

void UnsubscribeMulticast(std::uint64_t subscription)
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    auto found = SocketsBySubscription.find(subscription);
    if (found == SocketsBySubscription.end())
        return;
    std::shared_ptr<SharedSocket> socket = found->second;
    SocketsBySubscription.erase(found);
    {
        std::lock_guard<std::mutex> lock(socket->sinksLock);
        socket->sinks.erase(subscription);
        if (!socket->sinks.empty())
            return;
    }
    SocketsByKey.erase(socket->key);
    // Stopping under the registry lock keeps the count of open sockets exact;
    // the reader never takes that lock, so it cannot wait on us.
    StopReader(*socket);
    CloseSocket(*socket);
}

std::size_t OpenMulticastSocketCount()
{
    std::lock_guard<std::mutex> registry(RegistryLock);
    return SocketsByKey.size();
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
