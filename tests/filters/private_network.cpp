/*
 * Gives each test a multicast group and port of its own and sends UDP datagrams to it over
 * loopback. Addresses and ports are turned into network byte order when they are made, so the
 * socket calls, and the receivers given the same TestGroup, take them unchanged.
 */
#include "tests/filters/private_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TestGroup MakeTestGroup(unsigned n)
{
    unsigned pid = static_cast<unsigned>(getpid());
    TestGroup group;
    // With process id 4660 (0x1234) and n = 20 the group is 239.77.52.20.
    group.group = htonl((239u << 24) | (77u << 16) | ((pid & 0xFF) << 8) | (n & 0xFF));
    // The same values give port 20000 + 660 * 16 + 4 = 30564. The highest possible is 51999, which
    // fits in 16 bits. Numbers 16 apart share a port but still differ in their group.
    group.port = htons(static_cast<std::uint16_t>(20000 + (pid % 2000) * 16 + (n % 16)));
    group.adapter = htonl(INADDR_LOOPBACK);
    return group;
}

std::uint32_t LoopbackAddress(unsigned n)
{
    return htonl((127u << 24) | (n & 0xFFFFFF));
}

LoopbackSender::LoopbackSender(std::uint32_t source)
    : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    // The port is left at 0, so the system picks a free one and several senders can exist at once.
    bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    // Loopback delivery has to be on for receivers on this host to get the datagrams, and a TTL of
    // 0 keeps them from leaving it.
    unsigned char on = 1, ttl = 0;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}

LoopbackSender::~LoopbackSender()
{
    close(fd_);
}

void LoopbackSender::Send(const TestGroup& to, const void* data, std::size_t size)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = to.group;
    target.sin_port = to.port;
    ASSERT_EQ(sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&target), sizeof target),
              static_cast<ssize_t>(size));
}
