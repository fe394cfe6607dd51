#include "graph/stream_graph_assembly.h"

#include "graph/decoders.h"
#include "graph/demux_pin_configurator.h"
#include "graph/filter_module_installer.h"
#include "graph/stream_slot_table.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/pid_selection.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/user.h"
#include "state/attention.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "ts/coding.h"

#include <cstring>
#include <new>

namespace {

// The names the filters get in the graph.
constexpr LPCWSTR MulticastReceiverName = L"MPEG-2 Multicast Receiver";
constexpr LPCWSTR DemultiplexerName = L"MPEG-2 Demultiplexer";
constexpr LPCWSTR SectionsFilterName = L"MPEG-2 Sections and Tables";
constexpr LPCWSTR DirectSoundRendererName = L"Default DirectSound Device";

constexpr FilterModule ReceiverModule = 1;
constexpr FilterModule SectionsModule = 2;
constexpr FilterModule DemultiplexerModule = 3;

// A graph under construction: in a slot of the table (whose messages the
// user sees), or one of a channel list's reads, built off the
// user-interface thread with no message, no slot and no module installed.
struct GraphBuild {
    SHORT slot;  // 0: not in the table
    StreamGraph* graph;
    bool quiet;
};

// A failed step: its message, then the half-built graph goes with its slot
// (it has not run, so it is destroyed without being stopped). A quiet build's
// graph stays with its caller.
HRESULT FailBuild(const GraphBuild& build, const char* message)
{
    if (!build.quiet)
        ShowAttention(message);
    ReleaseSlot(build.slot);
    return E_FAIL;
}

// A carried module that cannot be installed is fatal: the main window goes,
// and its destruction releases every slot and ends the program. Without a
// main window (or should its destruction leave the slot) the build's own
// slot is released here.
HRESULT FailInstallation(const GraphBuild& build, const char* message)
{
    ShowAttention(message);
    DestroyWindow(MainWindow);
    ReleaseSlot(build.slot);
    return E_FAIL;
}

enum class CarriedFilter { Added, BuildEnded };

// A filter the program carries, into its position; when it cannot be created
// its module is installed and the filter created once more. retryMessage:
// the message when the second creation fails too, or null when a later step
// notices the missing filter. BuildEnded: the message has been shown, the
// slot is released and the graph may be gone. A quiet build installs nothing.
CarriedFilter AddCarriedFilter(const GraphBuild& build, int position, REFCLSID clsid, LPCWSTR name, FilterModule module,
                               const char* registerMessage, const char* retryMessage)
{
    if (SUCCEEDED(build.graph->AddFilterAt(position, clsid, name)))
        return CarriedFilter::Added;
    if (build.quiet) {
        FailBuild(build, retryMessage);
        return CarriedFilter::BuildEnded;
    }
    if (InstallFilterModule(module) != S_OK) {
        FailInstallation(build, registerMessage);
        return CarriedFilter::BuildEnded;
    }
    if (FAILED(build.graph->AddFilterAt(position, clsid, name)) && retryMessage != nullptr) {
        FailBuild(build, retryMessage);
        return CarriedFilter::BuildEnded;
    }
    return CarriedFilter::Added;
}

// The group of a channel list's entry: an IPv4 group of every source as the
// NetworkSettings' are given, any other through IReceiverAddressConfig2.
HRESULT SetOriginGroup(IReceiverAddressConfig* config, const GroupOrigin& origin)
{
    const ChannelAddress& address = origin.address;
    const USHORT port = htons(address.port);
    if (address.length == Ipv4AddressBytes && !HasSource(address)) {
        ULONG group = 0;
        std::memcpy(&group, address.group, Ipv4AddressBytes);
        return config->SetGroupAddress(group, port);
    }
    ComPtr<IReceiverAddressConfig2> sources;
    if (FAILED(config->QueryInterface(IID_IReceiverAddressConfig2, sources.put_void())) || !sources)
        return E_NOINTERFACE;
    return sources->SetSourceGroup(address.group, address.length, port, address.source);
}

// The receiver of position 0 is given group, port and adapter: the
// NetworkSettings as stored (network byte order), or the origin's.
HRESULT ConfigureReceiver(const GraphBuild& build, const GroupOrigin* origin)
{
    ComPtr<IReceiverAddressConfig> config;
    if (FAILED(build.graph->filters[ReceiverPosition].As(IID_IReceiverAddressConfig, &config)) || !config)
        return FailBuild(build, "Cannot configure receiver");
    const HRESULT groupSet = origin != nullptr
                                 ? SetOriginGroup(config.get(), *origin)
                                 : config->SetGroupAddress(MulticastAddress, htons(static_cast<WORD>(Port & 0xFFFF)));
    if (FAILED(groupSet)) {
        config.reset();
        return FailBuild(build, "Cannot set multicast address");
    }
    const HRESULT adapterSet = config->SetAdapterAddress(origin != nullptr ? origin->adapter : AdapterAddress);
    config.reset();
    if (FAILED(adapterSet))
        return FailBuild(build, "Cannot set server address");
    return S_OK;
}

const DecoderEntry* ChosenDecoder(SHORT streamKind)
{
    if (streamKind == VideoStreamKind && VideoDecoderChoice >= 0 && VideoDecoderChoice < DecoderChoices)
        return &VideoDecoders[VideoDecoderChoice];
    if (streamKind == AudioStreamKind && AudioDecoderChoice >= 0 && AudioDecoderChoice < DecoderChoices)
        return &AudioDecoders[AudioDecoderChoice];
    return nullptr;
}

// The demultiplexer pin's kind: the coding's own, else (MPEG) the decoder's.
SHORT PinMediaKindFor(const DecoderEntry& decoder, BYTE coding)
{
    switch (ts::ClassifyCoding(coding)) {
    case ts::Coding::H264:
        return H264PinMediaKind;
    case ts::Coding::Hevc:
        return HevcPinMediaKind;
    case ts::Coding::AacAdts:
        return AacAdtsPinMediaKind;
    case ts::Coding::AacLatm:
        return AacLatmPinMediaKind;
    case ts::Coding::Ac3:
        return Ac3PinMediaKind;
    case ts::Coding::Eac3:
        return Eac3PinMediaKind;
    default:
        return decoder.pinMediaKind;
    }
}

// The graph of a stream kind in the build's graph, from the graph manager on.
HRESULT AssembleStreamGraph(const GraphBuild& build, LONG pid, SHORT streamKind, BYTE coding, const GroupOrigin* origin)
{
    const bool information = streamKind == InformationStreamKind;
    const DecoderEntry* decoder = ChosenDecoder(streamKind);
    StreamGraph* graph = build.graph;

    // The graph manager.
    if (FAILED(graph->CreateGraph()))
        return FailBuild(build, "Cannot create filter graph manager");

    // The receiver, given its group, port and adapter.
    if (AddCarriedFilter(build, ReceiverPosition, CLSID_MulticastReceiver, MulticastReceiverName, ReceiverModule,
                         "Cannot register receiver", "Cannot load MPEG-2 Multicast Receiver") != CarriedFilter::Added)
        return E_FAIL;
    if (ConfigureReceiver(build, origin) != S_OK)
        return E_FAIL;

    // The demultiplexer.
    if (AddCarriedFilter(build, DemultiplexerPosition, CLSID_MPEG2Demultiplexer, DemultiplexerName, DemultiplexerModule,
                         "Cannot register demultiplexer", "Cannot load MPEG-2 Demultiplexer") != CarriedFilter::Added)
        return E_FAIL;

    // The filters of the kind. A sections filter still missing after its
    // installation shows below as a missing input pin ("Cannot find decoder
    // input").
    if (streamKind == AudioStreamKind &&
        FAILED(graph->AddFilterAt(AudioRendererPosition, CLSID_DSoundRender, DirectSoundRendererName)))
        return FailBuild(build, "Cannot load DirectSound filter");
    if (information) {
        if (AddCarriedFilter(build, SectionsFilterPosition, CLSID_Mpeg2Data, SectionsFilterName, SectionsModule,
                             "Cannot register information filter", nullptr) != CarriedFilter::Added)
            return E_FAIL;
    } else if (FAILED(graph->AddFilterAt(DecoderPosition, decoder->clsid, decoder->filterName))) {
        return FailBuild(build, decoder->loadMessage);
    }

    // The demultiplexer's output pin for the stream's PID.
    DemuxPinConfigurator* configurator = new (std::nothrow) DemuxPinConfigurator();
    HRESULT pinCreated = E_OUTOFMEMORY;
    if (configurator != nullptr) {
        pinCreated = configurator->CreatePin(graph->filters[DemultiplexerPosition].get(),
                                             information ? SectionsPinMediaKind : PinMediaKindFor(*decoder, coding),
                                             static_cast<ULONG>(pid));
        delete configurator;
    }
    if (pinCreated != S_OK)
        return FailBuild(build, "Cannot create out pin on demux");

    // Pins and connections, from the receiver to the renderer.
    if (FAILED(graph->FindPin(ReceiverPosition, ReceiverOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(build, "Cannot find receiver output");
    if (FAILED(graph->FindPin(DemultiplexerPosition, DemultiplexerInputPin, FirstPinIndex, PINDIR_INPUT)))
        return FailBuild(build, "Cannot find demux input");
    if (FAILED(graph->ConnectPins(ReceiverOutputPin, DemultiplexerInputPin)))
        return FailBuild(build, "Cannot connect to demux");
    if (FAILED(graph->FindPin(DemultiplexerPosition, DemultiplexerOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(build, "Cannot find demux output");
    if (FAILED(graph->FindPin(DecoderPosition, DecoderInputPin, FirstPinIndex, PINDIR_INPUT)))
        return FailBuild(build, "Cannot find decoder input");
    if (FAILED(graph->ConnectPins(DemultiplexerOutputPin, DecoderInputPin)))
        return FailBuild(build, information ? "Cannot connect to information filter" : decoder->connectMessage);
    if (information)
        return S_OK;
    if (FAILED(graph->FindPin(DecoderPosition, DecoderOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(build, "Cannot find decoder output");
    if (streamKind == AudioStreamKind) {
        if (FAILED(graph->FindPin(AudioRendererPosition, AudioRendererInputPin, FirstPinIndex, PINDIR_INPUT)))
            return FailBuild(build, "Cannot find direct sound input");
        if (FAILED(graph->ConnectPins(DecoderOutputPin, AudioRendererInputPin)))
            return FailBuild(build, "Cannot connect to direct sound");
        return S_OK;
    }
    if (FAILED(graph->RenderPin(DecoderOutputPin)))
        return FailBuild(build, "Cannot connect to video renderer");
    return S_OK;
}

}  // namespace

HRESULT BuildStreamGraph(LONG pid, SHORT streamKind, BYTE coding, const GroupOrigin* origin)
{
    if (streamKind != InformationStreamKind && ChosenDecoder(streamKind) == nullptr)
        return E_FAIL;

    // A slot for the graph.
    SHORT slot = 0;
    if (AllocateSlot(&slot) != S_OK) {
        ShowAttention("In version 0.98 more than 37 streams  is impossible");
        return E_FAIL;
    }
    return AssembleStreamGraph({slot, StreamSlotTable[slot], false}, pid, streamKind, coding, origin);
}

HRESULT BuildGroupInformationGraph(StreamGraph* graph, const GroupOrigin& origin)
{
    return AssembleStreamGraph({0, graph, true}, 0, InformationStreamKind, 0, &origin);
}

HRESULT BuildReceiverGraph(StreamGraph* graph, const GroupOrigin& origin)
{
    const GraphBuild build{0, graph, true};
    if (FAILED(graph->CreateGraph()) ||
        AddCarriedFilter(build, ReceiverPosition, CLSID_MulticastReceiver, MulticastReceiverName, ReceiverModule,
                         nullptr, nullptr) != CarriedFilter::Added ||
        ConfigureReceiver(build, &origin) != S_OK)
        return E_FAIL;
    ComPtr<IGstPidSelection> selection;
    if (FAILED(graph->filters[ReceiverPosition].As(IID_IGstPidSelection, &selection)))
        return E_FAIL;
    const ts::PidSet none;
    return selection->SelectPids(&none);
}

HRESULT MapStreamPid(StreamGraph* graph, LONG pid, LONG mappedPid)
{
    IPin* pin = graph != nullptr ? graph->pins[DemultiplexerOutputPin].get() : nullptr;
    ComPtr<IMPEG2PIDMap> pidMap;
    if (pin == nullptr || FAILED(pin->QueryInterface(IID_IMPEG2PIDMap, pidMap.put_void())) || pidMap.get() == nullptr)
        return E_FAIL;
    ULONG pids[1] = {static_cast<ULONG>(pid == StreamPidNone ? mappedPid : pid)};
    const HRESULT hr =
        pid == StreamPidNone ? pidMap->UnmapPID(1, pids) : pidMap->MapPID(1, pids, MEDIA_ELEMENTARY_STREAM);
    return FAILED(hr) ? E_FAIL : S_OK;
}
