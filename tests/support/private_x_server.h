// An X server of a test's own (Xvfb), so that its windows neither cover
// those of other tests on the shared display nor get their input. Its
// display number is given, from a range the caller keeps for itself, and
// only where no lock file is: a server that picks its own number takes no
// lock first and, inside a private network namespace, could take over the
// socket of a server outside. The server ends with this object, or with the
// test process (it is told to when its parent goes).
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PrivateXServer {
public:
    // Starts Xvfb on the first free number of [first, last) with a screen of
    // 1024 x 768 and the further options given ("-extension", "MIT-SHM").
    PrivateXServer(int first, int last, const std::vector<std::string>& options = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", empty when no server could be started.
    const std::string& name() const { return name_; }

private:
    bool Start(const std::string& number, const std::vector<std::string>& options);

    std::string name_;
    pid_t server_ = -1;
};

// The X server of a whole test run, as a GoogleTest environment: DISPLAY
// points at it before the toolkit starts.
class PrivateDisplayEnvironment : public ::testing::Environment {
public:
    PrivateDisplayEnvironment(int first, int last, std::vector<std::string> options = {})
        : first_(first)
        , last_(last)
        , options_(std::move(options))
    { }
    void SetUp() override
    {
        server_ = std::make_unique<PrivateXServer>(first_, last_, options_);
        ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_->name().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    int first_, last_;
    std::vector<std::string> options_;
    std::unique_ptr<PrivateXServer> server_;
};
