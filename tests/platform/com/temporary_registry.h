// A fixture giving each test a fresh folder and its own class registry file
// ($QUOVANEL_CLASSES) in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Isolates each test from the user's class registry: SetUp makes a unique folder and points the
// environment variable at a file in it, and TearDown deletes the folder. A derived fixture with
// its own SetUp must call this one before using Folder() or RegistryPath().
class TemporaryRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quovanel-com-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("QUOVANEL_CLASSES", RegistryPath().c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& Folder() const { return folder_; }
    std::string RegistryPath() const { return folder_ + "/classes"; }
    std::string ReadRegistry() const
    {
        // A registry file that does not exist yet reads as an empty string.
        std::ifstream file(RegistryPath(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void WriteRegistry(const std::string& text) const { std::ofstream(RegistryPath(), std::ios::binary) << text; }

private:
    std::string folder_;
};
