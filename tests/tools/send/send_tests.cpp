// The stream sender, run as users run it. Sending needs the private network namespace
// of the test environment, where loopback carries multicast; elsewhere these tests skip.
#include "tests/support/byte_diff.h"
#include "tests/support/private_network.h"
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the sender program as a child process and checks what a multicast receiver on loopback gets
// from it, what it writes to stderr and how it exits. A sending test writes a synthetic stream to
// a temporary file, joins its group and only then starts the child, because datagrams sent before
// the join would be lost. It then gathers datagrams until it has enough bytes or a wait runs out,
// and compares them with the stream. The tests use different groups and ports, so that one cannot
// pick up the datagrams of another.
extern char** environ;

using namespace fixtures;

namespace {

// A stream of `count` packets of 1 ms each, PCR every 10 packets (or none).
Bytes MakeStream(size_t count, bool withPcr = true)
{
    Bytes stream;
    // One continuity counter for each PID, indexed by the `pcr` flag: [1] is for PID 0x100, [0]
    // for PID 0x200. In 300 packets the second passes 255 and wraps, which keeps the sequence
    // intact because 256 is a multiple of the 16 values a continuity counter has.
    uint8_t counters[2] = {0, 0};
    for (size_t i = 0; i < count; ++i) {
        bool pcr = withPcr && i % 10 == 0;
        // PCR counts a 27 MHz clock, so 27000 ticks are 1 ms and packet 10 carries 270000. The
        // payload is filled with the packet's index, so that lost or swapped neighbours show up in
        // a byte comparison.
        Bytes packet = MakePacket({.pid = uint16_t(pcr ? 0x100 : 0x200),
                                   .counter = counters[pcr]++,
                                   .hasPcr = pcr,
                                   .pcr = i * 27000,
                                   .payload = Bytes(150, uint8_t(i))});
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// Owns a file in the temporary directory for as long as the object lives. The process id in the
// name keeps test processes running side by side apart; within one process the caller must choose
// different names.
class TempFile {
public:
    TempFile(const std::string& name, const Bytes& bytes)
        : path_(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name))
    {
        // The stream object is a temporary, so the file is flushed and closed at the end of this
        // statement, before a child can open it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// A member of the group on loopback, as a receiver on 127.0.0.1 is.
class GroupMember {
public:
    // Does not throw when the socket cannot be set up; the outcome is kept in `joined_`, which the
    // caller must check before it expects datagrams.
    GroupMember(const char* group, uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1, zero = 0;
        // Has to come before bind to have an effect on it.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Asks for 8 MiB, so that datagrams wait in the kernel while the test is busy; the system
        // may grant less.
        int buffer = 8 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // Binding to the group address, not to any address, keeps out datagrams sent to the same
        // port under another destination.
        inet_pton(AF_INET, group, &address.sin_addr);
        ip_mreq membership{};
        membership.imr_multiaddr = address.sin_addr;
        inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        // The chain stops at the first failure, so `joined_` is true only if all three calls
        // succeed. Turning IP_MULTICAST_ALL off limits the socket to groups it joined itself, not
        // those joined by others on the host.
        joined_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0 &&
                  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero) == 0;
    }
    ~GroupMember() { close(fd_); }
    bool joined() const { return joined_; }

    // The next datagram, or false after `timeout` without one.
    bool Receive(Bytes& datagram, std::chrono::milliseconds timeout)
    {
        pollfd poller{fd_, POLLIN, 0};
        // A timeout gives 0 and an error gives -1; both count as no datagram.
        if (poll(&poller, 1, int(timeout.count())) != 1)
            return false;
        // Larger than any UDP payload, so recv cannot cut a datagram short; the buffer is then
        // shrunk to the size received.
        datagram.resize(65536);
        ssize_t size = recv(fd_, datagram.data(), datagram.size(), 0);
        if (size < 0)
            return false;
        datagram.resize(size_t(size));
        return true;
    }

private:
    int fd_ = -1;
    bool joined_ = false;
};

// A child process with its stderr on a pipe. The constructor starts it, ErrorText drains the pipe,
// Wait reaps it, and the destructor kills and reaps a child that is still running, as after a
// failed ASSERT.
class Sender {
public:
    explicit Sender(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{QUOVANEL_SEND};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in `command`, which must not be changed or destroyed
        // before the spawn.
        for (std::string& argument : command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int errors[2];
        // Close-on-exec keeps both pipe ends from leaking into the program; the copy that dup2
        // makes on stderr does not carry the flag and stays open.
        if (pipe2(errors, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or ErrorText would never see the end of the pipe.
        close(errors[1]);
        errors_ = errors[0];
    }
    ~Sender()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (errors_ >= 0)
            close(errors_);
    }
    void Terminate() { kill(pid_, SIGTERM); }
    // The exit status, or -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Once reaped, the process id may be given to another process, so it is forgotten here and
        // the destructor will not signal it.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string ErrorText()
    {
        std::string text;
        char buffer[512];
        ssize_t size;
        // Reads to the end of the pipe, so it blocks until the child has closed its stderr,
        // normally by exiting. The text is consumed: a second call returns an empty string.
        while ((size = read(errors_, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(size));
        return text;
    }

private:
    pid_t pid_ = -1;
    int errors_ = -1;
};

TEST(QuovanelSend, OncePlaysTheFileInDatagramsOfSevenPacketsAtItsPace)
{
    REQUIRE_PRIVATE_NETWORK();
    const Bytes stream = MakeStream(300);  // 300 ms
    TempFile file("once.ts", stream);
    GroupMember member("239.255.71.1", 47101);
    ASSERT_TRUE(member.joined());
    Sender sender({"--once", file.path(), "239.255.71.1", "47101", "localhost"});

    Bytes received, datagram;
    std::vector<size_t> sizes;
    auto first = std::chrono::steady_clock::now(), last = first;
    // The first datagram may take 5 s, to allow for the start of the child; after that a gap of 1
    // s ends the loop.
    while (member.Receive(datagram, std::chrono::milliseconds(sizes.empty() ? 5000 : 1000))) {
        last = std::chrono::steady_clock::now();
        if (sizes.empty())
            first = last;
        sizes.push_back(datagram.size());
        received.insert(received.end(), datagram.begin(), datagram.end());
        if (received.size() >= stream.size())
            break;
    }
    EXPECT_EQ(0, sender.Wait()) << sender.ErrorText();
    // 300 packets are 42 datagrams of 7 and one of 6, so 43 in all; the last holds 6 * 188 = 1128
    // bytes, the others 1316.
    ASSERT_EQ(300u / 7 + 1, sizes.size());
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(7 * ts::PacketSize, sizes[i]) << "datagram " << i;
    EXPECT_EQ((300 % 7) * ts::PacketSize, sizes.back());
    EXPECT_TRUE(SameBytes("received", stream, received));
    // Paced, not sent at once: 300 ms of stream take most of 300 ms.
    EXPECT_GE(last - first, std::chrono::milliseconds(200));
}

// Without PCR the file goes at the fallback rate, here 1504000 bit/s: one packet a
// millisecond, so 300 packets take most of 300 ms; stderr says so.
TEST(QuovanelSend, CaptureWithoutPcrGoesAtTheFallbackRate)
{
    REQUIRE_PRIVATE_NETWORK();
    const Bytes stream = MakeStream(300, false);
    TempFile file("no-pcr.ts", stream);
    GroupMember member("239.255.71.4", 47104);
    ASSERT_TRUE(member.joined());
    // A packet is 188 * 8 = 1504 bits, so 1000 packets a second make 1504000 bit/s.
    Sender sender({"--once", "--fallback-rate", "1504000", file.path(), "239.255.71.4", "47104", "localhost"});
    Bytes received, datagram;
    auto first = std::chrono::steady_clock::now(), last = first;
    while (received.size() < stream.size() &&
           member.Receive(datagram, std::chrono::milliseconds(received.empty() ? 5000 : 1000))) {
        last = std::chrono::steady_clock::now();
        if (received.empty())
            first = last;
        received.insert(received.end(), datagram.begin(), datagram.end());
    }
    EXPECT_EQ(0, sender.Wait());
    // Reading after the exit works because the pipe keeps what the child wrote.
    EXPECT_NE(std::string::npos, sender.ErrorText().find("sending at 1504000 bit/s (--fallback-rate)"));
    EXPECT_TRUE(SameBytes("received", stream, received));
    // At the default 5 Mbit/s they would take 90 ms.
    EXPECT_GE(last - first, std::chrono::milliseconds(200));
}

TEST(QuovanelSend, LoopsUntilTerminated)
{
    REQUIRE_PRIVATE_NETWORK();
    const Bytes stream = MakeStream(70);  // 70 ms, ten datagrams
    TempFile file("loop.ts", stream);
    GroupMember member("239.255.71.2", 47102);
    ASSERT_TRUE(member.joined());
    Sender sender({file.path(), "239.255.71.2", "47102", "127.0.0.1"});
    Bytes received, datagram;
    // Without --once the child does not stop by itself, so the loop ends at three passes of the
    // file, 210 packets.
    while (received.size() < 3 * stream.size() && member.Receive(datagram, std::chrono::milliseconds(5000)))
        received.insert(received.end(), datagram.begin(), datagram.end());
    // Must hold before the slices below are cut, which would otherwise run past the end of
    // `received`.
    ASSERT_GE(received.size(), 3 * stream.size());
    // The file again and again, its continuity counters going on over each seam.
    for (size_t pass = 0; pass < 3; ++pass) {
        Bytes slice(received.begin() + long(pass * stream.size()), received.begin() + long((pass + 1) * stream.size()));
        const std::string name = "pass " + std::to_string(pass);
        // The first pass must match byte for byte; later ones may differ in their continuity
        // counters alone.
        ASSERT_TRUE(pass == 0 ? SameBytes(name, stream, slice)
                              : SameBytes(name, WithoutContinuityCounters(stream), WithoutContinuityCounters(slice)));
    }
    // One checker for each PID, made on first use. A pass has 7 packets on PID 0x100 and 63 on
    // 0x200, neither a multiple of 16, so a plain repeat of the file would jump at the seam: PID
    // 0x200 ends on 14 and would restart at 0 instead of 15.
    std::map<uint16_t, ts::ContinuityChecker> checkers;
    ts::PacketHeader header;
    for (size_t at = 0; at < 3 * stream.size(); at += ts::PacketSize) {
        ASSERT_TRUE(ts::ParsePacket(received.data() + at, ts::PacketSize, header));
        ASSERT_EQ(ts::ContinuityChecker::Result::Next, checkers[header.pid].Check(header))
            << "packet " << at / ts::PacketSize << " of PID " << header.pid;
    }
    sender.Terminate();
    // Status 0 means that the child handled SIGTERM and exited; death by the signal would give -1.
    EXPECT_EQ(0, sender.Wait());
}

TEST(QuovanelSend, RefusesBadInputWithAMessage)
{
    REQUIRE_PRIVATE_NETWORK();
    TempFile stream("good.ts", MakeStream(30));
    TempFile text("text.ts", Bytes(1000, 'a'));
    const std::string good = stream.path();
    // Each row departs from a valid command in one place, so the message can be tied to it. An
    // adapter that is no address at all is a wrong argument (2), while a well-formed one that no
    // interface has fails later (1).
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
        int status;  // 2 wrong arguments, 1 anything else
    } cases[] = {
        {"not a transport stream",
         {text.path(), "239.255.71.3", "47103", "localhost"},
         "not an MPEG-2 transport stream",
         1},
        {"missing file", {good + ".missing", "239.255.71.3", "47103", "localhost"}, "No such file", 1},
        {"too few arguments", {good, "239.255.71.3", "47103"}, "usage", 2},
        {"unknown option", {"--loop", good, "239.255.71.3", "47103", "localhost"}, "unknown option --loop", 2},
        {"too many arguments", {good, "239.255.71.3", "47103", "localhost", "x"}, "usage", 2},
        {"group not multicast", {good, "10.1.2.3", "47103", "localhost"}, "not a multicast", 2},
        {"group not an address", {good, "239.1.2", "47103", "localhost"}, "not a multicast", 2},
        {"port 0", {good, "239.255.71.3", "0", "localhost"}, "not a port", 2},
        {"port too large", {good, "239.255.71.3", "65536", "localhost"}, "not a port", 2},
        {"port not a number", {good, "239.255.71.3", "47a", "localhost"}, "not a port", 2},
        {"adapter not an address", {good, "239.255.71.3", "47103", "300.1.1.1"}, "not an IPv4 address", 2},
        {"adapter on no interface", {good, "239.255.71.3", "47103", "10.99.99.99"}, "no interface", 1},
        {"fallback rate 0", {"--fallback-rate", "0", good, "239.255.71.3", "47103", "localhost"}, "not a rate", 2},
        {"fallback rate not a number",
         {"--fallback-rate", "fast", good, "239.255.71.3", "47103", "localhost"},
         "not a rate",
         2},
        {"fallback rate missing",
         {good, "239.255.71.3", "47103", "localhost", "--fallback-rate"},
         "unknown option --fallback-rate",
         2},
    };
    for (const Case& c : cases) {
        Sender sender(c.arguments);
        // Read before Wait, so that a child with much to say cannot block on a full pipe while the
        // test waits for its exit.
        std::string errors = sender.ErrorText();
        EXPECT_EQ(c.status, sender.Wait()) << c.name;
        EXPECT_NE(std::string::npos, errors.find(c.message)) << c.name << ": " << errors;
    }
}

}  // namespace
