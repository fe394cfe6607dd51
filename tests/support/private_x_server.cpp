/*
 * Tries display numbers in turn until a forked Xvfb reports through a pipe that it serves the one
 * asked for. The pid and the name are set only on that success, so without it the name stays empty
 * and the destructor has nothing to end. A child that fails the check is ended and reaped before
 * the next number is tried.
 */
#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::PrivateXServer(int first, int last, const std::vector<std::string>& options)
{
    for (int number = first; number < last && server_ <= 0; ++number) {
        const std::string candidate = std::to_string(number);
        if (access(("/tmp/.X" + candidate + "-lock").c_str(), F_OK) == 0 ||
            access(("/tmp/.X11-unix/X" + candidate).c_str(), F_OK) == 0)
            continue;
        if (Start(candidate, options))
            name_ = ":" + candidate;
    }
}

PrivateXServer::~PrivateXServer()
{
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

// True once the server serves the display: it writes the number when ready.
bool PrivateXServer::Start(const std::string& number, const std::vector<std::string>& options)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // The write end stays open across exec under the same number, so the server can be told it as
    // an argument.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> arguments = {"Xvfb", ":" + number,  "-displayfd", fd,   "-screen",
                                          "0",    "1024x768x24", "-nolisten",  "tcp"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With this copy left open, a server that died early would give no end of file, and the poll
    // below would wait out its 10 seconds.
    close(fds[1]);
    std::string written;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (child > 0 && poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        written += c;
    close(fds[0]);
    // A failed exec writes nothing, so "" differs from "99" and the child is reaped below.
    if (child > 0 && written == number) {
        server_ = child;
        return true;
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    return false;
}
