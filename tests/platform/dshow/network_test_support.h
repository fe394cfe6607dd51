// What the tests that play the demo multiplex on the network share: whether they run
// in the private network namespace, registering a module, a group of their own and the
// sender. The including target defines QUOVANEL_SEND_PATH and QUOVANEL_DEMO_TS.
#pragma once

#include "platform/com/com.h"
#include "tests/support/private_network.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline void RegisterModule(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
}

// A group and port of the test's own: parallel test processes stay apart.
struct Group {
    std::string address;
    unsigned port;
};
inline Group TestGroup(unsigned n)
{
    unsigned pid = static_cast<unsigned>(getpid());
    return {"239.78." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string((pid + n) & 0xFF),
            30000 + (pid % 2000) * 8 + n % 8};
}

// quovanel-send playing the demo multiplex, looping, while the object lives.
class Sender {
public:
    explicit Sender(const Group& group)
    {
        // Everything the child needs is made before the fork: it only execs.
        const std::string port = std::to_string(group.port);
        pid_ = fork();
        if (pid_ == 0) {
            execl(QUOVANEL_SEND_PATH, "quovanel-send", QUOVANEL_DEMO_TS, group.address.c_str(), port.c_str(),
                  "127.0.0.1", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Sender()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int waited = 0; waited < 200; ++waited) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};
