// The null sink of this process in the sound server (TestSinkName(), which
// PULSE_SINK names for its renderers from the start, tests/support/
// test_environment.h), and a pipeline that reads the sink's monitor as 48 kHz
// interleaved float stereo into an appsink. The sink is unloaded when the
// monitor goes.
#pragma once

#include <string>

// The standard output of a shell command (pactl here and in the volume tests).
std::string RunCommand(const std::string& command);

class NullSinkMonitor {
public:
    // onSample(appsink, self) runs on the pipeline's thread for each new
    // sample: it pulls the sample and returns a GstFlowReturn.
    using SampleHandler = int (*)(void* appsink, void* self);
    NullSinkMonitor(SampleHandler onSample, void* self);
    ~NullSinkMonitor();
    NullSinkMonitor(const NullSinkMonitor&) = delete;
    NullSinkMonitor& operator=(const NullSinkMonitor&) = delete;

    // False when the sink or the pipeline could not be made.
    bool Running() const { return pipeline_ != nullptr; }

private:
    SampleHandler onSample_;
    void* self_;
    unsigned module_ = 0;
    void* pipeline_ = nullptr;
};
