// Shared pieces of the media layer's tests: fixture streams made with ffmpeg,
// a source filter fed from memory, the decoder module in a private class
// registry, pumping the user-interface thread, window pixels, and a recorder
// of a private null sink of the sound server.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/pin_search.h"
#include "tests/platform/dshow/null_sink_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The six decoder class ids of the decoder table, video 0..2 then audio 0..2.
extern const CLSID DecoderClassIds[6];
// The media type the graph assembly gives the demultiplexer pin of each kind:
// 0 to 4 MPEG-2 video and MPEG audio per decoder, 10 sections, 11 H.264,
// 12 HEVC, 13 AAC ADTS, 14 AAC LATM, 15 AC-3, 16 E-AC-3.
AM_MEDIA_TYPE PinKindMediaType(int kind);

// A file made once per run in a temporary folder; empty on failure.
// Video: 720x576 MPEG-2, left half LeftColour, right half RightColour.
const std::string& VideoStreamFile();
// Audio: MPEG-1 layer II, stereo 48 kHz, a ToneFrequency sine.
const std::string& ToneStreamFile();
inline constexpr unsigned LeftColour = 0xD02020;  // 0xRRGGBB
inline constexpr unsigned RightColour = 0x2040D0;
inline constexpr double ToneFrequency = 1000.0;
// Video: 720x576 MPEG-2, all of it OtherColour.
const std::string& OtherVideoStreamFile();
inline constexpr unsigned OtherColour = 0x20C040;
// Transport streams of the further codings, 6 s long, the same picture and tone:
// PID 0x100 H.264, 0x101 HEVC, 0x102 AAC in ADTS, 0x103 AC-3, 0x104 enhanced
// AC-3; and PID 0x102 AAC in LATM.
const std::string& CodingsStreamFile();
const std::string& LatmStreamFile();
// Interlaced pictures, 4 s of 25 frames a second (tests/platform/dshow/
// interlace_tests.cpp says what they show): PID 0x100 MPEG-2 576i (frame
// pictures, interlaced DCT), 0x101 H.264 576i MBAFF, 0x102 HEVC coded as
// fields (pic_struct SEI); all top field first.
const std::string& InterlacedStreamFile();
std::vector<BYTE> ReadWholeFile(const std::string& path);

// A filter with one output pin of the given type, fed by Push.
class MemorySourceFilter : public MediaFilter {
public:
    explicit MemorySourceFilter(const AM_MEDIA_TYPE& type);
    SourcePin* Output() const { return output_; }
    // Pushes the bytes in chunks; false when the pin refused them.
    bool Push(const std::vector<BYTE>& bytes, std::size_t chunk = 4096);

private:
    SourcePin* output_;
};

// Registers the decoder module (DllRegisterServer) in a registry file of the
// test's own, initialises COM once.
void UseDecoderModule();
// CoCreateInstance of a decoder (IBaseFilter); fails the test if it cannot.
IBaseFilter* CreateDecoder(REFCLSID clsid);
// The names of the element factories inside a filter's bin, recursively.
std::vector<std::string> ElementFactories(IBaseFilter* filter);

// Runs the user-interface thread's main context until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
void PumpFor(int milliseconds);

// The colour (0xRRGGBB) that a top-level window's widgets draw at a point
// given as fractions of its width and height (drawn off screen, so other
// windows on the X server do not matter); 0xFF000000 while it is not shown.
unsigned DrawnPixel(HWND hwnd, double fx, double fy);
// The whole of what they draw, 0xRRGGBB row by row; empty while not shown.
struct DrawnImage {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
DrawnImage DrawnPicture(HWND hwnd);
bool ColourNear(unsigned actual, unsigned expected, int tolerance);
// The colour the X server has at that point of a top-level window's client
// area: what is on the screen, read without drawing anything.
unsigned ScreenPixel(HWND hwnd, double fx, double fy);

// A source of bytes, a video decoder (0 to 2) and the video renderer, running;
// everything is released by Release or the destructor.
struct RenderedVideoChain {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    MemorySourceFilter* source = nullptr;
    IBaseFilter* filter = nullptr;
    IBaseFilter* renderer = nullptr;
    IPin* input = nullptr;
    IPin* output = nullptr;
    IPin* rendererInput = nullptr;
    HWND window = nullptr;

    void Build(int decoder);
    void Release();
    ~RenderedVideoChain() { Release(); }
};

// A null sink of the sound server made for this process (PULSE_SINK points
// the renderers at it) and a recording of its monitor.
class SinkRecorder {
public:
    SinkRecorder();
    bool Ok() const { return monitor_->Running(); }
    // Drops what was recorded so far, waits, then returns ms of stereo samples.
    std::vector<float> Record(int settleMs, int recordMs);

private:
    static int OnSample(void* sink, void* self);
    std::mutex mutex_;
    std::vector<float> samples_;                // interleaved left, right
    std::unique_ptr<NullSinkMonitor> monitor_;  // last: it goes first, with its calls
};
// Records half a second at a time until the left channel carries the tone
// (level above minimumLevel, frequency within 2 %) or the time is up; the
// last recording's level and frequency are left in the out arguments.
bool HearTone(SinkRecorder& recorder, double frequency, int timeoutMs, double* level, double* heard,
              double minimumLevel = 0.03);
// Root mean square of one channel (0 left, 1 right) of interleaved 48 kHz
// stereo, as the median over 10 ms pieces.
double ChannelLevel(const std::vector<float>& stereo, int channel);
// Frequency of the left channel from the spacing of its zero crossings.
double LeftFrequency(const std::vector<float>& stereo);
