/*
 * Gives the test process a folder, a registry path inside it and a sink name made from its pid,
 * and exports the last two as environment variables. One static object holds them all, and its
 * destructor removes the folder at normal exit.
 */
#include "tests/support/test_environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

struct TestEnvironment {
    std::string folder;
    std::string registry;
    std::string sink;

    TestEnvironment()
    {
        char pattern[] = "/tmp/quovanel-test-XXXXXX";
        // mkdtemp writes the name it made into the pattern itself.
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        registry = folder + "/classes";
        sink = "quovanel_test_" + std::to_string(getpid());
        setenv("QUOVANEL_CLASSES", registry.c_str(), 1);
        setenv("PULSE_SINK", sink.c_str(), 1);
    }
    ~TestEnvironment()
    {
        // The fallback is the shared /tmp, which must stay.
        if (folder != "/tmp") {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

const TestEnvironment& Environment()
{
    // Made on first use, so static objects of other files can call the accessors too.
    static const TestEnvironment environment;
    return environment;
}

// Made while the program's static objects are made, before main.
[[maybe_unused]] const bool EnvironmentMade = (Environment(), true);

}  // namespace

const std::string& TestRegistryPath()
{
    return Environment().registry;
}

void ClearTestRegistry()
{
    std::remove(Environment().registry.c_str());
}

const std::string& TestSinkName()
{
    return Environment().sink;
}
