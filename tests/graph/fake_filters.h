// Fake graph manager, filters and pins for the graph tests, served as
// built-in classes under the class ids the graph assembly uses. Every object
// counts its references; the world counts live objects and bad releases, so a
// test sees leaks and double releases. Configure the world, then build.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"

#include <optional>
#include <string>
#include <vector>

enum class FakeKind { Receiver, Demultiplexer, Sections, DirectSound, VideoDecoder, AudioDecoder, Plain };

// How one fake filter class behaves.
struct FakeFilterSetup {
    bool registered = true;  // false: CoCreateInstance gives REGDB_E_CLASSNOTREG
    HRESULT enumPinsResult = S_OK;
    bool hasInput = true;   // InstallFakeClasses gives each kind the pins
    bool hasOutput = true;  // of its real filter
    // Receiver
    bool hasAddressConfig = true;
    HRESULT setGroupResult = S_OK;
    HRESULT setAdapterResult = S_OK;
    // Demultiplexer
    bool hasDemuxInterface = true;
    HRESULT createOutputPinResult = S_OK;
    bool outputPinListed = true;  // false: the created pin is not enumerated
    bool outputPinHasPidMap = true;
    HRESULT mapPidResult = S_OK;
};

struct RecordedAddFilter {
    FakeKind kind;
    std::string className;  // "receiver", "demux", ... , "decoder:<clsid>"
    std::optional<std::wstring> name;
};

struct RecordedMediaType {
    AM_MEDIA_TYPE type;
    std::vector<BYTE> format;  // copy of the format block
    std::wstring pinName;
    bool blockLiveDuringCall;  // the block had not been freed yet
};

struct FakeWorld {
    // Graph manager behaviour
    bool graphRegistered = true;
    bool graphHasMediaControl = true;
    HRESULT addFilterResult = S_OK;
    std::vector<FakeKind> failConnectInto;  // Connect fails when the input pin's filter is of these kinds
    HRESULT renderResult = S_OK;
    HRESULT runResult = S_OK;
    HRESULT stopResult = S_OK;

    FakeFilterSetup receiver, demux, sections, directSound, videoDecoder, audioDecoder;

    // Observations
    int liveObjects = 0;
    int badReleases = 0;
    int graphsCreated = 0;
    int runCalls = 0;
    int stopCalls = 0;
    std::vector<RecordedAddFilter> addFilters;
    std::vector<std::pair<FakeKind, FakeKind>> connects;  // (output's filter, input's filter)
    int renderCalls = 0;
    ULONG groupAddress = 0;
    USHORT groupPort = 0;
    ULONG adapterAddress = 0;
    std::vector<RecordedMediaType> createdPins;
    std::vector<std::vector<ULONG>> mappedPids;
    std::vector<MEDIA_SAMPLE_CONTENT> mappedContents;
    int taskBlocksLiveAtMapPid = -1;
    std::vector<std::string> releaseLog;  // label of each object released, in order
};
extern FakeWorld World;

// Resets the world and registers every fake class as a built-in class.
void InstallFakeClasses();
// Removes them again, so the real classes (or none) are found.
void RemoveFakeClasses();

// Stand-alone fakes for the graph object tests.
// Its label in the release log is the given one; its pins' labels are
// "<label> pin <i>".
ComPtr<IBaseFilter> NewFakeFilter(const std::string& label, const std::vector<PIN_DIRECTION>& pins,
                                  HRESULT enumPinsResult = S_OK);
// A filter with one pin whose direction cannot be queried (QueryDirection
// fails and writes nothing).
ComPtr<IBaseFilter> NewFakeFilterWithSilentPin();
// References currently held on pin i of a fake filter (the filter's own included).
ULONG FakePinReferences(const ComPtr<IBaseFilter>& filter, int i);
// The index of a pin among its filter's pins, or -1 when it is not a fake pin.
int FakePinIndex(const ComPtr<IPin>& pin);

// Task memory blocks allocated and not yet freed (counted by the test's own
// CoTaskMemAlloc/CoTaskMemFree).
bool TaskMemoryIsLive(const void* block);
int LiveTaskMemoryBlocks();
// Makes the next CoTaskMemAlloc fail.
void FailNextTaskMemoryAllocation();
