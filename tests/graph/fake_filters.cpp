#include "tests/graph/fake_filters.h"

#include "graph/decoders.h"
#include "platform/com/query_interface.h"
#include "platform/com/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

FakeWorld World;

namespace {

// Objects are never freed while a test runs: a release past zero is counted
// instead of touching freed memory.
class Counted;
std::vector<Counted*> AllObjects;  // keeps every fake reachable until the process ends

class Counted {
public:
    virtual ~Counted() = default;

protected:
    Counted()
    {
        // Counted against the current World. An object that outlives a reset by InstallFakeClasses
        // would take the new count from 0 to -1 on its last release, so release everything before
        // resetting.
        ++World.liveObjects;
        AllObjects.push_back(this);
    }
    ULONG AddReference()
    {
        if (references_ == 0) {
            ++World.badReleases;
            return 0;
        }
        return ++references_;
    }
    ULONG ReleaseReference()
    {
        // Logged before the check, so every Release call leaves an entry, not just the last one:
        // an object with two references that is released twice appears twice.
        World.releaseLog.push_back(label);
        if (references_ == 0) {
            ++World.badReleases;
            return 0;
        }
        if (--references_ == 0) {
            --World.liveObjects;
            OnLastRelease();
        }
        return references_;
    }
    // Runs when the count reaches 0, in place of a destructor, since the object itself stays
    // allocated. Overrides give back the references they hold, so those log entries follow the
    // entry of this object.
    virtual void OnLastRelease() { }

public:
    ULONG references_ = 1;
    std::string label;
};

class FakeFilter;

// Points to its filter without a reference: the filter already holds the pin, and counting in both
// directions would keep both above 0. The pointer stays valid for a pin that outlives its filter,
// because no fake is freed during a test.
class FakePin final : public IPin, public IMPEG2PIDMap, public Counted {
public:
    FakePin(FakeFilter* owner, std::string pinLabel, PIN_DIRECTION direction, bool silent, bool hasPidMap)
        : owner(owner)
        , direction(direction)
        , silent(silent)
        , hasPidMap(hasPidMap)
    {
        label = std::move(pinLabel);
    }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid == IID_IMPEG2PIDMap && !hasPidMap)
            return AnswerQueryInterface(riid, object, {});
        // Each base has its own address inside the object, so the pointer given out must be cast
        // to the base that the id names.
        return AnswerQueryInterface(
            riid, object, {{IID_IPin, static_cast<IPin*>(this)}, {IID_IMPEG2PIDMap, static_cast<IMPEG2PIDMap*>(this)}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return AddReference(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseReference(); }
    STDMETHOD(QueryDirection)(PIN_DIRECTION* result) override
    {
        if (silent)
            return E_NOTIMPL;
        *result = direction;
        return S_OK;
    }
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHOD(QueryPinFilter)(IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHOD(MapPID)(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
    STDMETHOD(UnmapPID)(ULONG, ULONG*) override { return E_NOTIMPL; }

    FakeFilter* const owner;
    const PIN_DIRECTION direction;
    const bool silent;
    const bool hasPidMap;
};

// Walks a copy of the pin list taken at construction, with a reference on each pin. A pin that
// CreateOutputPin adds later shows up in a new enumerator, not after Reset.
class FakeEnumPins final : public IEnumPins, public Counted {
public:
    explicit FakeEnumPins(const std::vector<FakePin*>& pins)
        : pins_(pins)
    {
        label = "enumerator";
        for (FakePin* pin : pins_)
            pin->AddRef();
    }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object, {{IID_IEnumPins, this}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return AddReference(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseReference(); }
    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) override
    {
        // Serves one pin per call. With two pins the results are S_OK, S_OK, S_FALSE; a request
        // for another count gives S_FALSE and leaves next_ where it was.
        if (count != 1 || next_ >= pins_.size()) {
            if (fetched != nullptr)
                *fetched = 0;
            return S_FALSE;
        }
        pins[0] = pins_[next_++];
        pins[0]->AddRef();
        if (fetched != nullptr)
            *fetched = 1;
        return S_OK;
    }
    STDMETHOD(Skip)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(Reset)() override
    {
        next_ = 0;
        return S_OK;
    }

private:
    void OnLastRelease() override
    {
        for (FakePin* pin : pins_)
            pin->Release();
    }
    std::vector<FakePin*> pins_;
    std::size_t next_ = 0;
};

const FakeFilterSetup PlainSetup{};

class FakeFilter final : public IBaseFilter, public IReceiverAddressConfig, public IMpeg2Demultiplexer, public Counted {
public:
    FakeFilter(FakeKind kind, std::string className, const FakeFilterSetup& setup)
        : kind(kind)
        , className(std::move(className))
        , setup(setup)
    {
        // The parameter of the same name was moved from above, so the text must be read from the
        // member.
        label = this->className;
    }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        const bool receiver = kind == FakeKind::Receiver && setup.hasAddressConfig;
        const bool demultiplexer = kind == FakeKind::Demultiplexer && setup.hasDemuxInterface;
        if ((riid == IID_IReceiverAddressConfig && !receiver) || (riid == IID_IMpeg2Demultiplexer && !demultiplexer))
            return AnswerQueryInterface(riid, object, {});
        return AnswerQueryInterface(riid, object,
                                    {{IID_IBaseFilter, static_cast<IBaseFilter*>(this)},
                                     {IID_IReceiverAddressConfig, static_cast<IReceiverAddressConfig*>(this)},
                                     {IID_IMpeg2Demultiplexer, static_cast<IMpeg2Demultiplexer*>(this)}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return AddReference(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseReference(); }
    STDMETHOD(EnumPins)(IEnumPins** enumerator) override
    {
        // A failure set on this one filter wins over its setup. Plain filters need that, since
        // they share the constant PlainSetup; with S_OK in the override the setup decides.
        const HRESULT result = FAILED(enumPinsOverride) ? enumPinsOverride : setup.enumPinsResult;
        if (FAILED(result)) {
            *enumerator = nullptr;
            return result;
        }
        *enumerator = new FakeEnumPins(pins);
        return S_OK;
    }
    STDMETHOD(SetAdapterAddress)(ULONG address) override
    {
        World.adapterAddress = address;
        return setup.setAdapterResult;
    }
    STDMETHOD(GetAdapterAddress)(ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(SetGroupAddress)(ULONG address, USHORT port) override
    {
        World.groupAddress = address;
        World.groupPort = port;
        return setup.setGroupResult;
    }
    STDMETHOD(GetGroupAddress)(ULONG*, USHORT*) override { return E_NOTIMPL; }
    STDMETHOD(CreateOutputPin)(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) override
    {
        // Copies the structure but drops its format pointer, which would dangle once the caller
        // frees the block; the bytes go into recorded.format. The entry is stored before the
        // failure check, so refused calls are recorded too.
        RecordedMediaType recorded{*type, {}, name != nullptr ? name : L"", true};
        recorded.type.pbFormat = nullptr;
        if (type->pbFormat != nullptr) {
            recorded.format.assign(type->pbFormat, type->pbFormat + type->cbFormat);
            recorded.blockLiveDuringCall = TaskMemoryIsLive(type->pbFormat);
        }
        World.createdPins.push_back(recorded);
        *pin = nullptr;
        if (FAILED(setup.createOutputPinResult))
            return setup.createOutputPinResult;
        // The pin starts with one reference, which the filter keeps through pins or unlisted; the
        // AddRef below is the caller's and makes 2. An unlisted pin is still released with the
        // filter, but no enumerator shows it.
        FakePin* created = new FakePin(this, label + " pin Out", PINDIR_OUTPUT, false, setup.outputPinHasPidMap);
        if (setup.outputPinListed)
            pins.push_back(created);  // the filter's reference
        else
            unlisted.push_back(created);
        created->AddRef();
        *pin = created;
        return S_OK;
    }

    void AddPin(PIN_DIRECTION direction, bool silent = false)
    {
        pins.push_back(new FakePin(this, label + " pin " + std::to_string(pins.size()), direction, silent, false));
    }

    const FakeKind kind;
    const std::string className;
    // Refers to World or PlainSetup without copying, so a result changed after the filter was
    // built applies to its next call. A reset assigns to the same World and keeps this reference
    // valid.
    const FakeFilterSetup& setup;
    std::vector<FakePin*> pins;
    std::vector<FakePin*> unlisted;
    HRESULT enumPinsOverride = S_OK;

private:
    void OnLastRelease() override
    {
        for (FakePin* pin : pins)
            pin->Release();
        for (FakePin* pin : unlisted)
            pin->Release();
    }
};

HRESULT FakePin::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content)
{
    World.mappedPids.emplace_back(pids, pids + count);
    World.mappedContents.push_back(content);
    // Taken during the call to show whether task memory is still held while mapping. The starting
    // value -1 in World means that no call came.
    World.taskBlocksLiveAtMapPid = LiveTaskMemoryBlocks();
    return owner->setup.mapPidResult;
}

class FakeGraph final : public IGraphBuilder, public IMediaControl, public Counted {
public:
    FakeGraph() { label = "graph"; }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid == IID_IMediaControl && !World.graphHasMediaControl)
            return AnswerQueryInterface(riid, object, {});
        return AnswerQueryInterface(riid, object,
                                    {{IID_IGraphBuilder, static_cast<IGraphBuilder*>(this)},
                                     {IID_IMediaControl, static_cast<IMediaControl*>(this)}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return AddReference(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseReference(); }
    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) override
    {
        // A filter that is not a fake is recorded as Plain with the class name "?". A null name
        // leaves the optional empty, which a test can tell from an empty string.
        auto* fake = dynamic_cast<FakeFilter*>(filter);
        RecordedAddFilter recorded{fake != nullptr ? fake->kind : FakeKind::Plain,
                                   fake != nullptr ? fake->className : "?", std::nullopt};
        if (name != nullptr)
            recorded.name = std::wstring(name);
        World.addFilters.push_back(recorded);
        if (FAILED(World.addFilterResult))
            return World.addFilterResult;
        filter->AddRef();  // the graph holds its filters, as a graph manager does
        filters_.push_back(filter);
        return S_OK;
    }
    STDMETHOD(Connect)(IPin* output, IPin* input) override
    {
        const FakeKind from = KindOf(output);
        const FakeKind into = KindOf(input);
        World.connects.emplace_back(from, into);
        const auto& fail = World.failConnectInto;
        // The input side alone decides: with Sections in the list, demultiplexer to sections gives
        // VFW_E_CANNOT_CONNECT while receiver to demultiplexer gives S_OK.
        return std::find(fail.begin(), fail.end(), into) != fail.end() ? VFW_E_CANNOT_CONNECT : S_OK;
    }
    STDMETHOD(Render)(IPin*) override
    {
        ++World.renderCalls;
        return World.renderResult;
    }
    STDMETHOD(Run)() override
    {
        ++World.runCalls;
        return World.runResult;
    }
    STDMETHOD(Stop)() override
    {
        ++World.stopCalls;
        return World.stopResult;
    }

private:
    static FakeKind KindOf(IPin* pin)
    {
        auto* fake = dynamic_cast<FakePin*>(pin);
        return fake != nullptr ? fake->owner->kind : FakeKind::Plain;
    }
    void OnLastRelease() override
    {
        for (IBaseFilter* filter : filters_)
            filter->Release();
    }
    std::vector<IBaseFilter*> filters_;
};

// Adopt takes over the reference from new, QueryInterface adds the caller's, and the temporary
// then drops the first: 1, 2, 1. If the interface is refused, the same drop ends the object at 0.
// Either way the creation leaves an entry in the release log.
template <class T> HRESULT HandOut(T* created, REFIID riid, void** object)
{
    return ComPtr<T>::Adopt(created)->QueryInterface(riid, object);
}

HRESULT CreateFakeGraph(REFIID riid, void** object)
{
    if (!World.graphRegistered)
        return REGDB_E_CLASSNOTREG;
    ++World.graphsCreated;
    return HandOut(new FakeGraph(), riid, object);
}

const FakeFilterSetup& SetupOf(FakeKind kind)
{
    switch (kind) {
    case FakeKind::Receiver:
        return World.receiver;
    case FakeKind::Demultiplexer:
        return World.demux;
    case FakeKind::Sections:
        return World.sections;
    case FakeKind::DirectSound:
        return World.directSound;
    case FakeKind::VideoDecoder:
        return World.videoDecoder;
    case FakeKind::AudioDecoder:
        return World.audioDecoder;
    case FakeKind::Plain:
        break;
    }
    return PlainSetup;
}

// Kind and decoder number are template arguments because a creator receives just the interface id
// and the result pointer. World is read on each call, so a test can switch a class off after it
// was registered.
template <FakeKind Kind, int Choice = 0> HRESULT CreateFakeFilter(REFIID riid, void** object)
{
    const FakeFilterSetup& setup = SetupOf(Kind);
    if (!setup.registered)
        return REGDB_E_CLASSNOTREG;
    // Indexed by the enumerator's value, so the order must follow FakeKind: VideoDecoder is 4 and
    // picks "video decoder", which choice 1 turns into "video decoder 1".
    static const char* const names[] = {"receiver",      "demux",         "sections", "dsound",
                                        "video decoder", "audio decoder", "plain"};
    std::string className = names[static_cast<int>(Kind)];
    if (Kind == FakeKind::VideoDecoder || Kind == FakeKind::AudioDecoder)
        className += " " + std::to_string(Choice);
    auto* filter = new FakeFilter(Kind, className, setup);
    // The input goes in first, so a decoder has its input at index 0 and its output at 1, while a
    // receiver without an input has its output at 0.
    if (setup.hasInput)
        filter->AddPin(PINDIR_INPUT);
    if (setup.hasOutput)
        filter->AddPin(PINDIR_OUTPUT);
    return HandOut(filter, riid, object);
}

// Task memory of this test program, counted.
std::set<const void*> LiveBlocks;
bool FailNextAllocation = false;

}  // namespace

LPVOID CoTaskMemAlloc(std::size_t size)
{
    // Works for one call: the flag clears itself, so the allocation after the failed one succeeds
    // again.
    if (FailNextAllocation) {
        FailNextAllocation = false;
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    std::memset(block, 0xA5, size);  // fresh memory is not zero: the code must clear it
    LiveBlocks.insert(block);
    return block;
}

void CoTaskMemFree(LPVOID block)
{
    if (block == nullptr)
        return;
    LiveBlocks.erase(block);
    std::free(block);
}

bool TaskMemoryIsLive(const void* block)
{
    // Compares the address without reading the block, so it may be asked about freed memory. An
    // address that malloc hands out again counts as live.
    return LiveBlocks.count(block) != 0;
}

int LiveTaskMemoryBlocks()
{
    return static_cast<int>(LiveBlocks.size());
}

void FailNextTaskMemoryAllocation()
{
    FailNextAllocation = true;
}

void InstallFakeClasses()
{
    // Comes first because it wipes all settings. The live block list and a pending allocation
    // failure lie outside World and survive the reset.
    World = FakeWorld();
    // Pins as the real filters have them: the receiver an output, the
    // demultiplexer an input (its output comes from CreateOutputPin), decoders
    // an input and an output, the sections filter and the renderer an input.
    World.receiver.hasInput = false;
    World.demux.hasOutput = false;
    World.sections.hasOutput = false;
    World.directSound.hasOutput = false;
    RegisterBuiltinClass(CLSID_FilterGraph, CreateFakeGraph);
    RegisterBuiltinClass(CLSID_MulticastReceiver, CreateFakeFilter<FakeKind::Receiver>);
    RegisterBuiltinClass(CLSID_MPEG2Demultiplexer, CreateFakeFilter<FakeKind::Demultiplexer>);
    RegisterBuiltinClass(CLSID_Mpeg2Data, CreateFakeFilter<FakeKind::Sections>);
    RegisterBuiltinClass(CLSID_DSoundRender, CreateFakeFilter<FakeKind::DirectSound>);
    RegisterBuiltinClass(VideoDecoders[0].clsid, CreateFakeFilter<FakeKind::VideoDecoder, 0>);
    RegisterBuiltinClass(VideoDecoders[1].clsid, CreateFakeFilter<FakeKind::VideoDecoder, 1>);
    RegisterBuiltinClass(VideoDecoders[2].clsid, CreateFakeFilter<FakeKind::VideoDecoder, 2>);
    RegisterBuiltinClass(AudioDecoders[0].clsid, CreateFakeFilter<FakeKind::AudioDecoder, 0>);
    RegisterBuiltinClass(AudioDecoders[1].clsid, CreateFakeFilter<FakeKind::AudioDecoder, 1>);
    RegisterBuiltinClass(AudioDecoders[2].clsid, CreateFakeFilter<FakeKind::AudioDecoder, 2>);
}

void RemoveFakeClasses()
{
    for (const CLSID* clsid : {&CLSID_FilterGraph, &CLSID_MulticastReceiver, &CLSID_MPEG2Demultiplexer,
                               &CLSID_Mpeg2Data, &CLSID_DSoundRender})
        RegisterBuiltinClass(*clsid, nullptr);
    // Goes by DecoderChoices, whereas InstallFakeClasses names the indices 0 to 2 by hand; the two
    // must change together.
    for (int i = 0; i < DecoderChoices; ++i) {
        RegisterBuiltinClass(VideoDecoders[i].clsid, nullptr);
        RegisterBuiltinClass(AudioDecoders[i].clsid, nullptr);
    }
}

ComPtr<IBaseFilter> NewFakeFilter(const std::string& label, const std::vector<PIN_DIRECTION>& pins,
                                  HRESULT enumPinsResult)
{
    auto* filter = new FakeFilter(FakeKind::Plain, label, PlainSetup);
    filter->enumPinsOverride = enumPinsResult;
    for (PIN_DIRECTION direction : pins)
        filter->AddPin(direction);
    return ComPtr<IBaseFilter>::Adopt(filter);
}

ComPtr<IBaseFilter> NewFakeFilterWithSilentPin()
{
    auto* filter = new FakeFilter(FakeKind::Plain, "plain", PlainSetup);
    filter->AddPin(PINDIR_OUTPUT, true);
    return ComPtr<IBaseFilter>::Adopt(filter);
}

// The filter must be a fake, as static_cast does not check. An index outside the listed pins makes
// at() throw std::out_of_range.
ULONG FakePinReferences(const ComPtr<IBaseFilter>& filter, int i)
{
    return static_cast<FakeFilter*>(filter.get())->pins.at(static_cast<std::size_t>(i))->references_;
}

int FakePinIndex(const ComPtr<IPin>& pin)
{
    auto* fake = dynamic_cast<FakePin*>(pin.get());
    if (fake == nullptr)
        return -1;
    // A pin that its filter keeps unlisted is not found here and gives the size of the list, one
    // past the last index.
    const auto& pins = fake->owner->pins;
    return static_cast<int>(std::find(pins.begin(), pins.end(), fake) - pins.begin());
}
