// What the benchmarks that run the player's own streams share: the test
// environment checked, a folder of their own for the class registry and the
// alarm log, the modules registered, COM started; and the median.
#pragma once

#include "platform/com/com.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace player_bench {

inline bool RegisterModule(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto registerServer =
        module != nullptr ? reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer")) : nullptr;
    return registerServer != nullptr && registerServer() == S_OK;
}

// The folder made (registry in it, XDG_STATE_HOME it), or "" after saying why not.
inline std::string SetUp(const char* name)
{
    if (std::getenv("QUOVANEL_IN_NETNS") == nullptr) {
        std::fprintf(stderr, "%s: run it under scripts/test-env.sh (private network namespace)\n", name);
        return {};
    }
    std::string pattern = std::string("/tmp/quovanel-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    setenv("QUOVANEL_CLASSES", (pattern + "/classes").c_str(), 1);
    setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    if (!RegisterModule(QUOVANEL_DECODERS_PATH) || !RegisterModule(QUOVANEL_RECEIVER_PATH) ||
        !RegisterModule(QUOVANEL_DEMUX_PATH)) {
        std::fprintf(stderr, "%s: cannot register the modules\n", name);
        return {};
    }
    CoInitialize(nullptr);
    return pattern;
}

inline bool RemoveFolder(const std::string& folder)
{
    const std::string command = "rm -rf '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace player_bench
