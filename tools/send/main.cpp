// quovanel-send [--once] [--fallback-rate RATE] FILE GROUP PORT ADAPTER
// Plays a transport stream file to a multicast group and port, as a head-end would: in
// datagrams of 7 packets, paced by the stream's PCR (a capture without two PCRs of one
// clock at the fallback rate, 5 Mbit/s unless given, said on stderr), looping unless
// --once, sent from the interface that has the ADAPTER address ("localhost" for
// 127.0.0.1; any address of 127.0.0.0/8 sends from loopback with that source). Exit status: 0 done, 2 wrong arguments, 1 a file that cannot be read or a
// network failure.
#include "tools/tool_options.h"
#include "ts/paced_reader.h"

#include <atomic>
#include <cerrno>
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
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kPacketsPerDatagram = 7;
constexpr int kUsageExit = 2;

std::atomic<bool> Stop{false};

struct Arguments {
    bool once = false;
    uint64_t fallbackRate = ts::DefaultFallbackRate;
    std::string file;
    in_addr group{};
    uint16_t port = 0;
    in_addr adapter{};
};

void OnSignal(int)
{
    Stop = true;
}

constexpr char kUsage[] = "usage: quovanel-send [--once] [--fallback-rate RATE] FILE GROUP PORT ADAPTER\n"
                          "Plays a transport stream FILE to the multicast GROUP and PORT from the interface\n"
                          "with the address ADAPTER (or localhost), paced by its PCR, looping unless --once.\n"
                          "RATE paces a file without two PCRs to go by: bits per second, or with k or M (default 5M)\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "quovanel-send: %s\n%s", problem.c_str(), kUsage);
    return kUsageExit;
}

bool ParseAddress(const std::string& text, in_addr& address)
{
    if (text == "localhost")
        return inet_pton(AF_INET, "127.0.0.1", &address) == 1;
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool ParsePort(const std::string& text, uint16_t& port)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// 0 when the arguments are good, else the exit status after the message.
int ParseArguments(int argc, char** argv, Arguments& arguments)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--once")
            arguments.once = true;
        else if (argument == "--fallback-rate" && i + 1 < argc) {
            if (!ts::ParseBitRate(argv[++i], arguments.fallbackRate))
                return Usage(std::string("RATE ") + argv[i] + " is not a rate (e.g. 5000000, 750k, 5M)");
        } else if (argument.size() > 1 && argument[0] == '-')
            return Usage("unknown option " + argument);
        else
            positional.push_back(argument);
    }
    if (positional.size() != 4)
        return Usage("expected FILE GROUP PORT ADAPTER");
    arguments.file = positional[0];
    std::string group = positional[1], port = positional[2], adapter = positional[3];
    if (!ParseAddress(group, arguments.group) || !IN_MULTICAST(ntohl(arguments.group.s_addr)))
        return Usage("GROUP " + group + " is not a multicast address (224.0.0.0 to 239.255.255.255)");
    if (!ParsePort(port, arguments.port))
        return Usage("PORT " + port + " is not a port number (1 to 65535)");
    if (!ParseAddress(adapter, arguments.adapter))
        return Usage("ADAPTER " + adapter + " is not an IPv4 address");
    return 0;
}

// The interface that carries `address`, if one that is up does; loopback
// answers for every address of 127.0.0.0/8, so that senders of one group on
// one machine can have sources of their own.
bool FindInterface(const in_addr& address, std::string& name)
{
    const bool loopbackNet = (ntohl(address.s_addr) >> 24) == IN_LOOPBACKNET;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        auto* inet = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (inet->sin_addr.s_addr == address.s_addr || (loopbackNet && (entry->ifa_flags & IFF_LOOPBACK))) {
            name = entry->ifa_name;
            found = true;
        }
    }
    freeifaddrs(list);
    return found;
}

// A UDP socket bound to the adapter's address, sending to the group through the
// adapter's interface only, one hop, looped back to receivers on this machine.
int OpenSocket(const Arguments& arguments, std::string& error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = arguments.adapter;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = arguments.group;
    remote.sin_port = htons(arguments.port);
    unsigned char ttl = 1, loop = 1;
    const char* step = nullptr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        step = "bind to the adapter address";
    else if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &arguments.adapter, sizeof arguments.adapter) != 0)
        step = "IP_MULTICAST_IF";
    else if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        step = "IP_MULTICAST_TTL";
    else if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
        step = "IP_MULTICAST_LOOP";
    else if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        step = "connect to the group";
    if (step != nullptr) {
        error = std::string(step) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "quovanel-send", kUsage))
        return 0;
    Arguments arguments;
    if (int status = ParseArguments(argc, argv, arguments))
        return status;

    ts::PacedTsReader reader;
    reader.SetFallbackRate(arguments.fallbackRate);
    std::string error;
    if (!reader.Open(arguments.file, error)) {
        std::fprintf(stderr, "quovanel-send: %s\n", error.c_str());
        return 1;
    }
    if (reader.pacedByFallback())
        std::fprintf(stderr,
                     "quovanel-send: %s has no two PCRs of one clock to pace it by: sending at %llu bit/s "
                     "(--fallback-rate)\n",
                     arguments.file.c_str(), static_cast<unsigned long long>(arguments.fallbackRate));
    reader.SetLooping(!arguments.once);

    std::string interfaceName;
    if (!FindInterface(arguments.adapter, interfaceName)) {
        std::fprintf(stderr, "quovanel-send: no interface that is up has the address %s\n", argv[argc - 1]);
        return 1;
    }
    int fd = OpenSocket(arguments, error);
    if (fd < 0) {
        std::fprintf(stderr, "quovanel-send: %s\n", error.c_str());
        return 1;
    }

    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    bool sent = ts::PlayPaced(
        reader, kPacketsPerDatagram,
        [&](const uint8_t* data, size_t size) {
            while (send(fd, data, size, 0) < 0) {
                if (errno == EINTR && !Stop)
                    continue;
                // A full queue loses this datagram, as a network would; anything else ends.
                if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)
                    return true;
                error = std::string("send: ") + std::strerror(errno);
                return false;
            }
            return true;
        },
        Stop);
    close(fd);
    if (!sent) {
        std::fprintf(stderr, "quovanel-send: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
