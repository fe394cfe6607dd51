// Running quovanel-scan --monitor (and the tools around it) as a user runs them, for
// the tests and benchmarks of the alarms: a home of the run's own (class registry,
// config and state folders), the tools spawned in it, the monitor's JSON lines
// collected as they come.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fixtures {

using namespace std::chrono_literals;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the test's own that holds the tool's class registry, its config and state
// folders and its stderr.
class Home {
public:
    Home()
    {
        char pattern[] = "/tmp/quovanel-monitor-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::filesystem::create_directories(folder_ + "/config/quovanel");
    }
    ~Home() { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::vector<std::string> Environment() const
    {
        const std::vector<std::string> own{"QUOVANEL_CLASSES=" + Path("classes"), "XDG_CONFIG_HOME=" + Path("config"),
                                           "XDG_STATE_HOME=" + Path("state")};
        // The first of two variables of one name is the one read: the run's own replace those inherited.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('=') + 1);
            if (std::none_of(own.begin(), own.end(), [&name](const std::string& o) { return o.starts_with(name); }))
                environment.push_back(text);
        }
        environment.insert(environment.end(), own.begin(), own.end());
        return environment;
    }

private:
    std::string folder_;
};

inline std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

inline pid_t Spawn(std::vector<std::string> command, const Home& home, int outFd = -1, const std::string& errPath = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = home.Environment();
    std::vector<char*> argv = Pointers(command), envp = Pointers(environment);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << argv[0];
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

inline void Stop(pid_t child)
{
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

struct ToolRun {
    int status;  // exit code, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

inline ToolRun RunToEnd(const std::vector<std::string>& command, const Home& home)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = Spawn(command, home, fds[1], home.Path("stderr"));
    close(fds[1]);
    ToolRun run{-1, {}, {}};
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(home.Path("stderr"));
    return run;
}

// quovanel-scan --monitor, its lines collected as they come.
class Monitor {
public:
    // `command`: quovanel-scan with --monitor and what it watches.
    Monitor(const Home& home, const std::vector<std::string>& command)
        : errPath_(home.Path("monitor-stderr"))
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        child_ = Spawn(command, home, fds[1], errPath_);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] { Collect(fd); });
    }
    ~Monitor()
    {
        if (reader_.joinable())
            Wait();
    }
    // Once the scan is done and alarms are judged.
    bool WaitUntilMonitoring()
    {
        for (auto until = std::chrono::steady_clock::now() + 40s; std::chrono::steady_clock::now() < until;) {
            if (Stderr().find("quovanel-scan: monitoring") != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The exit status once the monitor has ended.
    int Wait()
    {
        int status = 0;
        waitpid(child_, &status, 0);
        reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() const { return ReadFile(errPath_); }
    pid_t Pid() const { return child_; }
    std::vector<nlohmann::json> Lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    void Collect(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::lock_guard<std::mutex> guard(lock_);
                lines_.push_back(nlohmann::json::parse(pending.substr(0, end)));
            }
        }
        close(fd);
    }

    std::string errPath_;
    pid_t child_ = 0;
    std::thread reader_;
    std::mutex lock_;
    std::vector<nlohmann::json> lines_;
};

// "2025-03-01T23:30:00.250Z".
inline std::chrono::system_clock::time_point TimeOf(const nlohmann::json& line)
{
    int year, month, day, hour, minute, second, millisecond;
    EXPECT_EQ(std::sscanf(line.at("time").get<std::string>().c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &year, &month, &day,
                          &hour, &minute, &second, &millisecond),
              7);
    const std::chrono::sys_days date{std::chrono::year(year) / month / day};
    return date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second) +
           std::chrono::milliseconds(millisecond);
}

}  // namespace fixtures
