/*
 * Runs the program's stream graphs inside the test process, fed by child processes, and measures
 * the pictures and sound that come out. PlayerGraphs must be ready before anything is played: it
 * moves the whole process into a temporary folder, and its destructor moves it back. Sound arrives
 * through a callback that fills buffers under one mutex, and the queries on those buffers return
 * copies taken under the same mutex. Block times come from the clock behind Now(), so the results
 * of LoudBlocks can go straight into LongestGap and FirstAfter with bounds read from Now().
 */
#include "tests/robustness/harness.h"

#include "graph/decoders.h"
#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "platform/com/com.h"
#include "platform/dshow/builtin.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/window_internal.h"
#include "settings/settings.h"
#include "tests/support/drawn_widget.h"
#include "tests/support/test_environment.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace robustness {

// Both address and port come from the process id. With id 4660 and n = 1 the last two octets are
// 18 and 53 and the port is 40000 + 660 * 16 + 1 = 50561. The highest possible port is 55999.
Group UniqueGroup(unsigned n)
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return {"239.81." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string((pid + n) & 0xFF),
            40000 + (pid % 1000) * 16 + n % 16};
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- child processes ---------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    // A failed fork leaves -1 here, which Running and Stop both treat as no child.
    pid_ = fork();
    if (pid_ == 0) {
        // Ends with this process however it ends, a crash included.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // These pointers borrow the strings of argv, which live until execv replaces the process
        // image. The list has to end with a null pointer.
        std::vector<char*> args;
        for (const std::string& argument : argv)
            args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. Unlike exit, _exit skips the exit handlers and stream
        // buffers copied from the parent.
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Running()
{
    // A result of 0 means the child is still running. Once it has ended, this call reaps it, and
    // later calls get -1, which also reads as not running.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void ChildProcess::Stop()
{
    if (pid_ <= 0)
        return;
    // Asked to end; a program that lets the request wait (SDL turns it into an event)
    // is killed after two seconds.
    kill(pid_, SIGTERM);
    for (int waited = 0; waited < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++waited)
        usleep(10 * 1000);
    // Still 0 only if the child outlived the 200 waits of 10 ms. If the loop already reaped it,
    // the result is -1 and no kill is sent.
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Makes a second Stop, such as the destructor's after an explicit one, return at once.
    pid_ = -1;
}

std::vector<std::string> SenderCommand(const std::string& file, const Group& to)
{
    return {QUOVANEL_SEND_PATH, file, to.address, std::to_string(to.port), "127.0.0.1"};
}

std::vector<std::string> RelayCommand(const Group& from, const Group& to, const std::vector<std::string>& faults)
{
    std::vector<std::string> command{QUOVANEL_RELAY_PATH, "--quiet"};
    command.insert(command.end(), faults.begin(), faults.end());
    // The positional arguments go last, after the fault options.
    command.insert(command.end(),
                   {from.address, std::to_string(from.port), to.address, std::to_string(to.port), "127.0.0.1"});
    return command;
}

// --- the program's graphs ----------------------------------------------------------------

struct PlayerGraphs::Recorder {
    // Kept behind a pointer so that harness.h needs only a forward declaration of Recorder.
    MessageBoxRecorder boxes;
};

namespace {

// Registers one module in a separate process and waits for it. The child inherits the working
// directory, so the constructor has to enter the temporary folder first.
bool Register(const char* module)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(QUOVANEL_REGSVR32_PATH, QUOVANEL_REGSVR32_PATH, "/s", module, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code has a meaning only after a normal exit; a child ended by a signal counts as a
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Each early return leaves ready_ false, so callers have to check Ready() before Play. The
// destructor copes with a setup that stopped halfway.
PlayerGraphs::PlayerGraphs(const Group& group)
{
    char pattern[] = "/tmp/quovanel-robustness-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    // Stored before the folder is entered, so that the destructor removes it even if chdir fails.
    folder_ = pattern;
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr || chdir(folder_.c_str()) != 0)
        return;
    // Set only once chdir has succeeded; an empty value tells the destructor there is nothing to
    // go back to.
    previousFolder_ = current;
    ClearTestRegistry();
    CoInitialize(nullptr);
    RegisterBuiltinMediaClasses();
    for (const char* module :
         {QUOVANEL_RECEIVER_PATH, QUOVANEL_DEMUX_PATH, QUOVANEL_SECTIONS_PATH, QUOVANEL_DECODERS_PATH})
        if (!Register(module))
            return;
    recorder_ = new Recorder;
    // inet_addr gives the addresses in network byte order, while the port is stored as a plain
    // number.
    MulticastAddress = inet_addr(group.address.c_str());
    AdapterAddress = inet_addr("127.0.0.1");
    Port = group.port;
    VideoDecoderChoice = 0;
    AudioDecoderChoice = 0;
    ready_ = true;
}

PlayerGraphs::~PlayerGraphs()
{
    // The graphs go first, while the recorder still exists, and the process leaves the folder
    // before it is deleted.
    ReleaseAllSlots();
    delete recorder_;
    if (!previousFolder_.empty() && chdir(previousFolder_.c_str()) != 0)
        std::perror("chdir");
    // With an error code remove_all reports failures without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

SHORT PlayerGraphs::Play(LONG pid, SHORT kind, BYTE coding)
{
    if (BuildStreamGraph(pid, kind, coding) != S_OK)
        return 0;
    // The build reports its slot only through this global, so it is read before another build can
    // change it.
    const SHORT slot = LastAllocatedSlot;
    StreamSlotTable[slot]->Run();
    return slot;
}

void PlayerGraphs::Release(SHORT slot)
{
    ReleaseSlot(slot);
}

std::vector<std::string> PlayerGraphs::Messages() const
{
    std::vector<std::string> texts;
    // The recorder is null when setup stopped early; the list is then empty.
    if (recorder_ != nullptr)
        for (const RecordedMessageBox& box : recorder_->boxes.boxes())
            texts.push_back(box.text);
    return texts;
}

std::vector<HWND> RendererWindows()
{
    return FindWindows(nullptr, "ActiveMovie Window");
}

HWND NewRendererWindow(const std::vector<HWND>& known)
{
    std::vector<HWND> windows = RendererWindows();
    // Searches from the end of the list, so the last unknown window wins if several are new.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (std::find(known.begin(), known.end(), *it) == known.end())
            return *it;
    return nullptr;
}

// --- pictures ----------------------------------------------------------------------

Picture LookAt(HWND window)
{
    Picture picture;
    if (window == nullptr || window->widget == nullptr || !gtk_widget_get_mapped(window->widget))
        return picture;
    GtkWidget* widget = window->widget;
    // Carries out a pending resize first, so that the sizes read below are current.
    gtk_container_check_resize(GTK_CONTAINER(widget));
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width < 16 || height < 16)
        return picture;
    const DrawnPixels drawn = DrawnPixels::OfWidget(widget);
    // The picture keeps its aspect ratio: find its top edge from the window's middle column.
    const double scale = std::min(width / 720.0, height / 576.0);
    // A 360x400 window gives scale 0.5 and top (400 - 288) / 2 = 56, so the mark is read at row 76
    // and the colour at row 228.
    const int top = static_cast<int>((height - 576 * scale) / 2);
    const int markRow = top + static_cast<int>((24 + 16) * scale);
    uint64_t hash = 1469598103934665603ULL;
    for (int x = 0; x < width; x += 2) {
        // Quantised, so that converter noise does not count as a new picture.
        hash = (hash ^ ((drawn.Rgb(x, markRow) & 0xE0E0E0u) != 0)) * 1099511628211ULL;
        // Keeps the top two bits of each channel: 0x50 and 0x7F count as equal, while crossing a
        // multiple of 64 changes the signature.
        hash = (hash ^ (drawn.Rgb(x, markRow) & 0xC0C0C0u)) * 1099511628211ULL;
    }
    picture.shown = true;
    picture.markSignature = hash;
    picture.colour = drawn.Rgb(width / 2, top + static_cast<int>(576 * 0.6 * scale));
    return picture;
}

// Compares each channel on its own, with the tolerance included: 0x102030 and 0x182030 are near at
// 8 but not at 7.
bool ColourNear(unsigned actual, unsigned expected, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

void PumpOnce()
{
    // Does not block: it dispatches what is ready and stops at the first pass that finds nothing.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// --- sound -----------------------------------------------------------------------------

namespace {

constexpr size_t kSampleRate = 48000;
constexpr size_t kBlockFrames = kSampleRate / 50;  // 20 ms
// 12000 blocks. Going over drops the oldest 6000 at once, so a long run still keeps at least the
// last two minutes.
constexpr size_t kKeptBlocks = 50 * 240;           // 4 minutes
// Limits how far back Recent and Span can reach.
constexpr size_t kRecentFrames = kSampleRate * 4;

}  // namespace

SoundWatch::SoundWatch()
    : monitor_(OnSample, this)
{ }

int SoundWatch::OnSample(void* sink, void* self)
{
    auto* watch = static_cast<SoundWatch*>(self);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample == nullptr)
        return 0;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Samples are interleaved stereo floats, two values per frame with the left channel first.
        const auto* values = reinterpret_cast<const float*>(map.data);
        // Taken once per buffer, so blocks completed by the same buffer carry the same time.
        const double now = Now();
        std::lock_guard<std::mutex> lock(watch->mutex_);
        watch->partial_.insert(watch->partial_.end(), values, values + map.size / sizeof(float));
        for (size_t i = 0; i < map.size / sizeof(float); i += 2)
            watch->recent_.push_back(values[i]);
        // Updated under the same lock as recent_, because Span works out the number of the oldest
        // kept frame from the two together.
        watch->frames_ += map.size / sizeof(float) / 2;
        while (watch->recent_.size() > kRecentFrames)
            watch->recent_.pop_front();
        // Takes whole blocks of 1920 values and leaves the rest for the next buffer: of 2500
        // values, 580 stay in partial_.
        size_t at = 0;
        while (watch->partial_.size() - at >= kBlockFrames * 2) {
            double sum = 0;
            for (size_t i = 0; i < kBlockFrames; ++i)
                sum += double{watch->partial_[at + 2 * i]} * watch->partial_[at + 2 * i];
            watch->blocks_.emplace_back(now, std::sqrt(sum / kBlockFrames));
            // The last few minutes are kept, so that long runs do not grow the process.
            if (watch->blocks_.size() > kKeptBlocks)
                watch->blocks_.erase(watch->blocks_.begin(), watch->blocks_.begin() + kKeptBlocks / 2);
            at += kBlockFrames * 2;
        }
        watch->partial_.erase(watch->partial_.begin(), watch->partial_.begin() + static_cast<long>(at));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return 0;
}

std::vector<float> SoundWatch::Recent(double seconds) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Asking for more than is kept returns what there is.
    const size_t count = std::min(recent_.size(), static_cast<size_t>(seconds * kSampleRate));
    return std::vector<float>(recent_.end() - static_cast<long>(count), recent_.end());
}

namespace {

// The index of the sink of that name, "" when the server has none.
std::string SinkIndex(const std::string& name)
{
    // "pactl list short sinks": index, name, ...
    std::istringstream sinks(RunCommand("pactl list short sinks 2>/dev/null"));
    std::string line;
    while (std::getline(sinks, line)) {
        std::istringstream fields(line);
        std::string index, sinkName;
        // The index is returned because the sink input lists refer to their sink by index, not by
        // name.
        if (fields >> index >> sinkName && sinkName == name)
            return index;
    }
    return "";
}

}  // namespace

std::uint64_t SoundWatch::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<float> SoundWatch::Span(std::uint64_t first, std::size_t count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Number of the oldest frame still kept. With 500000 frames seen and 192000 kept it is 308000:
    // a span from 300000 is empty, and 4800 frames asked from 499000 give 1000.
    const std::uint64_t kept = frames_ - recent_.size();
    if (first < kept || first > frames_)
        return {};
    const auto begin = recent_.begin() + static_cast<long>(first - kept);
    return std::vector<float>(begin, begin + static_cast<long>(std::min<std::uint64_t>(count, frames_ - first)));
}

int SoundWatch::SinkInputs() const
{
    const std::string sink = SinkIndex(TestSinkName());
    // "pactl list short sink-inputs": index, sink, ...
    std::istringstream inputs(RunCommand("pactl list short sink-inputs 2>/dev/null"));
    std::string line;
    int count = 0;
    while (std::getline(inputs, line)) {
        std::istringstream fields(line);
        std::string index, inputSink;
        count += fields >> index >> inputSink && inputSink == sink;
    }
    // -1 tells a missing sink apart from a sink without inputs.
    return sink.empty() ? -1 : count;
}

std::vector<std::string> SoundWatch::StreamNames() const
{
    // "pactl list sink-inputs": a block per input with "Sink: N" and, among its
    // properties, "media.name = "...""; a block starts with "Sink Input #".
    const std::string sink = SinkIndex(TestSinkName());
    std::istringstream inputs(RunCommand("pactl list sink-inputs 2>/dev/null"));
    std::vector<std::string> names;
    std::string line, inputSink;
    const std::string nameKey = "media.name = \"";
    while (std::getline(inputs, line)) {
        const size_t start = line.find_first_not_of(" \t");
        const std::string text = start == std::string::npos ? "" : line.substr(start);
        // The sink found in a block applies to the property lines after it, so it is cleared at
        // each new block. A name is cut out between the opening quote in nameKey and the closing
        // quote at the end of the line.
        if (text.rfind("Sink Input #", 0) == 0)
            inputSink.clear();
        else if (text.rfind("Sink: ", 0) == 0)
            inputSink = text.substr(6);
        else if (text.rfind(nameKey, 0) == 0 && inputSink == sink && text.size() > nameKey.size())
            names.push_back(text.substr(nameKey.size(), text.size() - nameKey.size() - 1));
    }
    return names;
}

// Under a Hann window, so that tones a few tens of hertz away leak next to nothing.
double ToneAmplitude(const std::vector<float>& samples, double hz)
{
    double real = 0, imaginary = 0, weights = 0;
    // Converted before subtracting, so that an empty vector does not wrap around.
    const double last = static_cast<double>(samples.size()) - 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double weight = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / last);
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / kSampleRate;
        real += weight * samples[i] * std::cos(phase);
        imaginary += weight * samples[i] * std::sin(phase);
        weights += weight;
    }
    // A matching tone correlates to half its amplitude times the summed weights, hence the factor
    // 2. Empty input, or a single sample whose weight is not a number, gives 0.
    return weights > 0 ? 2 * std::hypot(real, imaginary) / weights : 0;
}

// The level is compared with the RMS, not the peak: a sine of amplitude 0.1 has an RMS of about
// 0.071. Times come out in ascending order.
std::vector<double> SoundWatch::LoudBlocks(double level) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> times;
    for (const auto& [time, rms] : blocks_)
        if (rms > level)
            times.push_back(time);
    return times;
}

// --- measures ---------------------------------------------------------------------------------

double LongestGap(const std::vector<double>& times, double from, double to)
{
    // Needs ascending times. For 1, 3 and 4 within 0 to 10 the gaps are 1, 2, 1 and a final 6, so
    // the result is 6; without any time in range it is the whole stretch.
    double last = from, longest = 0;
    for (double t : times) {
        if (t < from || t > to)
            continue;
        longest = std::max(longest, t - last);
        last = t;
    }
    return std::max(longest, to - last);
}

double FirstAfter(const std::vector<double>& times, double from)
{
    // Returns the first match in list order, which is the earliest only if the times ascend.
    for (double t : times)
        if (t >= from)
            return t;
    return -1;
}

int ThreadCount()
{
    int count = 0;
    // Linux keeps one directory entry here per thread.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    // Returned when the status has no such line.
    return -1;
}

}  // namespace robustness
