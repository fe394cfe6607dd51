// quovanel-relay [options] IN_GROUP IN_PORT OUT_GROUP OUT_PORT ADAPTER
// Receives the datagrams of one multicast group and sends them on to another, both on the
// adapter's interface, spoiling them on the way as a lossy network would: drops (single or
// in bursts), duplicates, reordering and corrupted bytes at the given rates, from a seed,
// so that a run can be repeated exactly; optionally a full outage for a while. The
// adapter must be a loopback interface: the relay is for trials in a private network.
//
// Options: --seed N  --drop P  --burst-drop N  --duplicate P  --reorder P  --corrupt P
//          --outage-after S  --outage-for S  [--outage-every S]  --quiet
#include "tools/relay/relay_plan.h"
#include "tools/tool_options.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kUsageExit = 2;
// More than the largest UDP payload over IPv4, so recv does not cut a datagram short.
constexpr int kMaxDatagram = 65536;
constexpr int kReorderWaitMs = 50;  // a held datagram goes out when nothing follows this soon

// Set by the signal handler and polled by the main loop and by SendAll's retry.
std::atomic<bool> Stop{false};

void OnSignal(int)
{
    Stop = true;
}

// The parsed command line. A negative outageAfter means no outage, and an outageEvery of 0 means
// that the outage does not repeat. Addresses are kept in network byte order, ports in host order.
struct Arguments {
    relay::Faults faults;
    double outageAfter = -1, outageFor = 0, outageEvery = 0;
    bool quiet = false;
    in_addr inGroup{}, outGroup{}, adapter{};
    uint16_t inPort = 0, outPort = 0;
};

constexpr char kUsage[] = "usage: quovanel-relay [--seed N] [--drop P] [--burst-drop N] [--duplicate P] [--reorder P]\n"
                          "       [--corrupt P] [--outage-after S --outage-for S [--outage-every S]] [--quiet]\n"
                          "       IN_GROUP IN_PORT OUT_GROUP OUT_PORT ADAPTER\n"
                          "Passes the datagrams of one group on to another on a loopback ADAPTER, dropping,\n"
                          "duplicating, reordering and corrupting them from the seed (for trials).\n";

// Returns the exit code, so that ParseArguments can report a problem and leave in one statement.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "quovanel-relay: %s\n%s", problem.c_str(), kUsage);
    return kUsageExit;
}

// Accepts the text only if strtod consumes all of it and the result lies within both limits. errno
// is cleared first because strtod sets it on overflow but does not reset it on success. NaN fails
// the comparisons. The value is written even when the result is false.
bool ParseNumber(const std::string& text, double low, double high, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool ParseAddress(const std::string& text, in_addr& address)
{
    return inet_pton(AF_INET, text == "localhost" ? "127.0.0.1" : text.c_str(), &address) == 1;
}

// The digit test comes first because strtod would also take "5e3", "80.5" or a leading blank. An
// empty text passes that test and is refused by ParseNumber.
bool ParsePort(const std::string& text, uint16_t& port)
{
    double value = 0;
    if (text.find_first_not_of("0123456789") != std::string::npos || !ParseNumber(text, 1, 65535, value))
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Returns 0 or the exit code for bad usage. Options and positional arguments may be mixed in any
// order, since the positional ones are collected and interpreted after the loop.
int ParseArguments(int argc, char** argv, Arguments& a)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quiet") {
            a.quiet = true;
            continue;
        }
        if (option.size() < 2 || option[0] != '-') {
            positional.push_back(option);
            continue;
        }
        // Apart from --quiet, an option takes the next argument as its value, even one that begins
        // with a dash.
        if (i + 1 >= argc)
            return Usage(option + " needs a value");
        const std::string text = argv[++i];
        // Holds the burst length until it is converted to a whole number: 2.7 becomes 2.
        double value = 0;
        bool good = true;
        // The seed is read as an integer, since a double would lose digits above 2^53. The comma
        // expression stores the number and yields true.
        if (option == "--seed")
            good = text.find_first_not_of("0123456789") == std::string::npos && !text.empty() &&
                   (a.faults.seed = std::strtoull(text.c_str(), nullptr, 10), true);
        else if (option == "--drop")
            good = ParseNumber(text, 0, 1, a.faults.drop);
        else if (option == "--burst-drop")
            good = ParseNumber(text, 1, 1e6, value) && (a.faults.burstDrop = static_cast<unsigned>(value), true);
        else if (option == "--duplicate")
            good = ParseNumber(text, 0, 1, a.faults.duplicate);
        else if (option == "--reorder")
            good = ParseNumber(text, 0, 1, a.faults.reorder);
        else if (option == "--corrupt")
            good = ParseNumber(text, 0, 1, a.faults.corrupt);
        else if (option == "--outage-after")
            good = ParseNumber(text, 0, 1e6, a.outageAfter);
        else if (option == "--outage-for")
            good = ParseNumber(text, 0, 1e6, a.outageFor);
        else if (option == "--outage-every")
            good = ParseNumber(text, 0, 1e6, a.outageEvery);
        else
            return Usage("unknown option " + option);
        if (!good)
            return Usage("bad value " + text + " for " + option);
    }
    if (positional.size() != 5)
        return Usage("expected IN_GROUP IN_PORT OUT_GROUP OUT_PORT ADAPTER");
    if (!ParseAddress(positional[0], a.inGroup) || !IN_MULTICAST(ntohl(a.inGroup.s_addr)))
        return Usage("IN_GROUP " + positional[0] + " is not a multicast address");
    if (!ParsePort(positional[1], a.inPort))
        return Usage("IN_PORT " + positional[1] + " is not a port number");
    if (!ParseAddress(positional[2], a.outGroup) || !IN_MULTICAST(ntohl(a.outGroup.s_addr)))
        return Usage("OUT_GROUP " + positional[2] + " is not a multicast address");
    if (!ParsePort(positional[3], a.outPort))
        return Usage("OUT_PORT " + positional[3] + " is not a port number");
    // With the same group and port, each datagram sent would come back as input and circulate
    // without end. A difference in either one is enough.
    if (a.inGroup.s_addr == a.outGroup.s_addr && a.inPort == a.outPort)
        return Usage("the relay would receive what it sends");
    if (!ParseAddress(positional[4], a.adapter))
        return Usage("ADAPTER " + positional[4] + " is not an IPv4 address");
    return 0;
}

// True when the address belongs to a loopback interface that is up.
bool IsLoopbackAdapter(const in_addr& address)
{
    // If the interfaces cannot be listed, the answer is false and the relay does not start.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // An interface can be listed without an address, so the null test must come before the family
    // is read. The cast is valid only after the family is known to be AF_INET.
    for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
            (entry->ifa_flags & IFF_LOOPBACK) &&
            reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == address.s_addr)
            found = true;
    freeifaddrs(list);
    return found;
}

// Prints errno before close can change it. The result of -1 serves the openers as their own failed
// descriptor; an fd below 0 means there is nothing to close.
int Fail(const char* step, int fd)
{
    std::fprintf(stderr, "quovanel-relay: %s: %s\n", step, std::strerror(errno));
    if (fd >= 0)
        close(fd);
    return -1;
}

// Bound to the group and port, joined on the adapter's interface, other groups' traffic
// on the same port kept out.
int OpenReceiver(const Arguments& a)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail("socket", -1);
    // The buffer is 8 MiB, to ride out bursts that arrive while the loop is sending. The results
    // of the next two calls are not checked: the system may grant a smaller buffer, and the relay
    // can run with it.
    int on = 1, off = 0, buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding to the group instead of the wildcard address keeps out datagrams sent to other
    // addresses on this port.
    local.sin_addr = a.inGroup;
    local.sin_port = htons(a.inPort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return Fail("bind to the input group", fd);
    ip_mreq join{};
    join.imr_multiaddr = a.inGroup;
    join.imr_interface = a.adapter;
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        return Fail("join the input group", fd);
    // On Linux a socket can otherwise receive groups that other sockets on the host have joined.
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
        return Fail("IP_MULTICAST_ALL", fd);
    return fd;
}

// Sending to the output group through the adapter's interface only, one hop, looped back.
int OpenSender(const Arguments& a)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail("socket", -1);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Makes the adapter's address the source of what is sent; the port stays 0, so the system
    // chooses one.
    local.sin_addr = a.adapter;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = a.outGroup;
    remote.sin_port = htons(a.outPort);
    // One hop keeps the datagrams from being routed onwards, and the loop flag lets receivers on
    // this host get them.
    unsigned char ttl = 1, loop = 1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return Fail("bind to the adapter address", fd);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &a.adapter, sizeof a.adapter) != 0)
        return Fail("IP_MULTICAST_IF", fd);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        return Fail("IP_MULTICAST_TTL", fd);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
        return Fail("IP_MULTICAST_LOOP", fd);
    // Fixes the destination, so that SendAll can use send without an address.
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        return Fail("connect to the output group", fd);
    return fd;
}

// True while the outage is on, `seconds` after the first datagram.
bool InOutage(const Arguments& a, double seconds)
{
    // Covers both the unset option and the time before the first outage.
    if (a.outageAfter < 0 || seconds < a.outageAfter)
        return false;
    double since = seconds - a.outageAfter;
    // Reduces the time to its place within the current period. With after 10, for 2 and every 30,
    // second 41 gives 31 and then 1, so the outage is on; second 45 gives 5, so it is off. A
    // duration as long as the period leaves no gap between outages.
    if (a.outageEvery > 0)
        since = since - a.outageEvery * static_cast<long long>(since / a.outageEvery);
    return since < a.outageFor;
}

// Sends in order and leaves the list empty, ready for the next round. A send interrupted by a
// signal is repeated unless Stop is set; after another error the loop goes on to the next
// datagram.
void SendAll(int fd, std::vector<std::vector<uint8_t>>& datagrams)
{
    for (const std::vector<uint8_t>& datagram : datagrams)
        while (send(fd, datagram.data(), datagram.size(), 0) < 0 && errno == EINTR && !Stop) {
        }
    datagrams.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "quovanel-relay", kUsage))
        return 0;
    Arguments a;
    if (int status = ParseArguments(argc, argv, a))
        return status;
    // Tested before a socket is opened, so a refused adapter sees no traffic.
    if (!IsLoopbackAdapter(a.adapter)) {
        std::fprintf(stderr,
                     "quovanel-relay: %s is not the address of a loopback interface that is up; "
                     "the relay runs only inside a private network\n",
                     argv[argc - 1]);
        return 1;
    }
    int in = OpenReceiver(a);
    // The sender is not tried after a failed receiver, so only one failure is printed.
    int out = in < 0 ? -1 : OpenSender(a);
    if (in < 0 || out < 0)
        return 1;

    // SA_RESTART is not set, so a blocking call interrupted by the signal returns with EINTR and
    // the loop gets to test Stop.
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    relay::Relay relay(a.faults);
    std::vector<uint8_t> buffer(kMaxDatagram);
    std::vector<std::vector<uint8_t>> pending;
    using Clock = std::chrono::steady_clock;
    // Time is measured from the first datagram, not from the start of the program, so the outage
    // falls at the same point of the input however late the sender begins.
    Clock::time_point first{};
    bool started = false;
    uint64_t lostToOutage = 0;
    while (!Stop) {
        pollfd p{in, POLLIN, 0};
        int ready = poll(&p, 1, kReorderWaitMs);
        // Zero means that nothing came within 50 ms, a negative value that the wait failed or was
        // interrupted. In both cases a held datagram has waited long enough and is released.
        if (ready <= 0) {
            relay.Flush(pending);
            SendAll(out, pending);
            continue;
        }
        ssize_t size = recv(in, buffer.data(), buffer.size(), 0);
        // Zero is not an error: an empty UDP datagram is valid and is relayed like the others.
        if (size < 0)
            continue;
        const Clock::time_point now = Clock::now();
        if (!started) {
            first = now;
            started = true;
        }
        // The datagram still takes its decision, so that an outage shifts nothing after it.
        relay.Receive(buffer.data(), static_cast<size_t>(size), pending);
        if (InOutage(a, std::chrono::duration<double>(now - first).count())) {
            // Counts what would have been sent, so a duplicated datagram counts twice and one
            // already dropped by the plan not at all.
            lostToOutage += pending.size();
            pending.clear();
        }
        SendAll(out, pending);
    }
    close(in);
    close(out);
    if (!a.quiet) {
        // The relay counts a datagram as sent when it hands it over, before the outage is applied.
        // The outage's losses are therefore subtracted: 100 handed over and 10 lost are printed as
        // 90 sent.
        const relay::Relay::Counts& c = relay.counts();
        std::fprintf(stderr,
                     "quovanel-relay: received %llu, dropped %llu, duplicated %llu, reordered %llu, "
                     "corrupted %llu, lost to outage %llu, sent %llu\n",
                     static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.dropped),
                     static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
                     static_cast<unsigned long long>(c.corrupted), static_cast<unsigned long long>(lostToOutage),
                     static_cast<unsigned long long>(c.sent - lostToOutage));
    }
    return 0;
}
