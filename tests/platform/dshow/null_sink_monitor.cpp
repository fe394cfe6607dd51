/*
 * Loads a null sink through pactl, then runs a GStreamer pipeline on that sink's monitor and hands
 * its samples to the caller's handler. The constructor goes in that order because the pipeline
 * opens the monitor by the sink's name. It returns early on failure, which leaves pipeline_ null,
 * while module_ may already be set and is still unloaded at the end. The destructor works
 * backwards: the pipeline stops first, so the handler is no longer called, and the module goes
 * last.
 */
#include "tests/platform/dshow/null_sink_monitor.h"
#include "tests/support/test_environment.h"

#include <cstdio>
#include <cstdlib>

#include <gst/gst.h>

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

NullSinkMonitor::NullSinkMonitor(SampleHandler onSample, void* self)
    : onSample_(onSample)
    , self_(self)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const std::string& sinkName = TestSinkName();
    const std::string module =
        RunCommand("pactl load-module module-null-sink sink_name=" + sinkName + " rate=48000 channels=2 2>/dev/null");
    // The module's index is what pactl prints on success; its errors go to /dev/null, so empty
    // output means that nothing was loaded.
    if (module.empty())
        return;
    module_ = static_cast<unsigned>(std::strtoul(module.c_str(), nullptr, 10));
    const std::string description = "pulsesrc device=" + sinkName +
                                    ".monitor ! audioconvert ! audioresample ! "
                                    "audio/x-raw,format=F32LE,rate=48000,channels=2,layout=interleaved ! "
                                    "appsink name=monitor sync=false emit-signals=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse can set an error and still return a pipeline, so the pointer decides.
    g_clear_error(&error);
    if (pipeline == nullptr)
        return;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "monitor");
    g_signal_connect(sink, "new-sample", G_CALLBACK(+[](GstElement* appsink, gpointer monitor) -> GstFlowReturn {
                         auto* self = static_cast<NullSinkMonitor*>(monitor);
                         return static_cast<GstFlowReturn>(self->onSample_(appsink, self->self_));
                     }),
                     this);
    // gst_bin_get_by_name gave a reference of its own; the pipeline keeps the element alive.
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_object_unref(pipeline);
        return;
    }
    pipeline_ = pipeline;
}

NullSinkMonitor::~NullSinkMonitor()
{
    if (pipeline_ != nullptr) {
        gst_element_set_state(GST_ELEMENT(pipeline_), GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    if (module_ != 0)
        RunCommand("pactl unload-module " + std::to_string(module_) + " 2>/dev/null");
}
