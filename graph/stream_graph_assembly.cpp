#include "graph/stream_graph_assembly.h"

#include "graph/decoders.h"
#include "graph/demux_pin_configurator.h"
#include "graph/filter_module_installer.h"
#include "graph/stream_slot_table.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/user.h"
#include "state/attention.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "ts/coding.h"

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

// A failed step: its message, then the half-built graph goes with its slot
// (it has not run, so it is destroyed without being stopped).
HRESULT FailBuild(SHORT slot, const char* message)
{
    ShowAttention(message);
    ReleaseSlot(slot);
    return E_FAIL;
}

// A carried module that cannot be installed is fatal: the main window goes,
// and its destruction releases every slot and ends the program. Without a
// main window (or should its destruction leave the slot) the build's own
// slot is released here.
HRESULT FailInstallation(SHORT slot, const char* message)
{
    ShowAttention(message);
    DestroyWindow(MainWindow);
    ReleaseSlot(slot);
    return E_FAIL;
}

enum class CarriedFilter { Added, BuildEnded };

// A filter the program carries, into its position; when it cannot be created
// its module is installed and the filter created once more. retryMessage:
// the message when the second creation fails too, or null when a later step
// notices the missing filter. BuildEnded: the message has been shown, the
// slot is released and the graph may be gone.
CarriedFilter AddCarriedFilter(SHORT slot, int position, REFCLSID clsid, LPCWSTR name, FilterModule module,
                               const char* registerMessage, const char* retryMessage)
{
    StreamGraph* graph = StreamSlotTable[slot];
    if (SUCCEEDED(graph->AddFilterAt(position, clsid, name)))
        return CarriedFilter::Added;
    if (InstallFilterModule(module) != S_OK) {
        FailInstallation(slot, registerMessage);
        return CarriedFilter::BuildEnded;
    }
    if (FAILED(graph->AddFilterAt(position, clsid, name)) && retryMessage != nullptr) {
        FailBuild(slot, retryMessage);
        return CarriedFilter::BuildEnded;
    }
    return CarriedFilter::Added;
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

}  // namespace

HRESULT BuildStreamGraph(LONG pid, SHORT streamKind, BYTE coding)
{
    const bool information = streamKind == InformationStreamKind;
    const DecoderEntry* decoder = ChosenDecoder(streamKind);
    if (!information && decoder == nullptr)
        return E_FAIL;

    // A slot for the graph.
    SHORT slot = 0;
    if (AllocateSlot(&slot) != S_OK) {
        ShowAttention("In version 0.98 more than 37 streams  is impossible");
        return E_FAIL;
    }
    StreamGraph* graph = StreamSlotTable[slot];

    // The graph manager.
    if (FAILED(graph->CreateGraph()))
        return FailBuild(slot, "Cannot create filter graph manager");

    // The receiver,
    if (AddCarriedFilter(slot, ReceiverPosition, CLSID_MulticastReceiver, MulticastReceiverName, ReceiverModule,
                         "Cannot register receiver", "Cannot load MPEG-2 Multicast Receiver") != CarriedFilter::Added)
        return E_FAIL;

    // given group, port and adapter as stored (network byte order).
    IReceiverAddressConfig* config = nullptr;
    if (FAILED(graph->filters[ReceiverPosition]->QueryInterface(IID_IReceiverAddressConfig,
                                                                reinterpret_cast<void**>(&config))) ||
        config == nullptr)
        return FailBuild(slot, "Cannot configure receiver");
    if (FAILED(config->SetGroupAddress(MulticastAddress, htons(static_cast<WORD>(Port & 0xFFFF))))) {
        config->Release();
        return FailBuild(slot, "Cannot set multicast address");
    }
    const HRESULT adapterSet = config->SetAdapterAddress(AdapterAddress);
    config->Release();
    if (FAILED(adapterSet))
        return FailBuild(slot, "Cannot set server address");

    // The demultiplexer.
    if (AddCarriedFilter(slot, DemultiplexerPosition, CLSID_MPEG2Demultiplexer, DemultiplexerName, DemultiplexerModule,
                         "Cannot register demultiplexer", "Cannot load MPEG-2 Demultiplexer") != CarriedFilter::Added)
        return E_FAIL;

    // The filters of the kind. A sections filter still missing after its
    // installation shows below as a missing input pin ("Cannot find decoder
    // input").
    if (streamKind == AudioStreamKind &&
        FAILED(graph->AddFilterAt(AudioRendererPosition, CLSID_DSoundRender, DirectSoundRendererName)))
        return FailBuild(slot, "Cannot load DirectSound filter");
    if (information) {
        if (AddCarriedFilter(slot, SectionsFilterPosition, CLSID_Mpeg2Data, SectionsFilterName, SectionsModule,
                             "Cannot register information filter", nullptr) != CarriedFilter::Added)
            return E_FAIL;
    } else if (FAILED(graph->AddFilterAt(DecoderPosition, decoder->clsid, decoder->filterName))) {
        return FailBuild(slot, decoder->loadMessage);
    }

    // The demultiplexer's output pin for the stream's PID.
    DemuxPinConfigurator* configurator = new (std::nothrow) DemuxPinConfigurator();
    HRESULT pinCreated = E_OUTOFMEMORY;
    if (configurator != nullptr) {
        pinCreated = configurator->CreatePin(graph->filters[DemultiplexerPosition],
                                             information ? SectionsPinMediaKind : PinMediaKindFor(*decoder, coding),
                                             static_cast<ULONG>(pid));
        delete configurator;
    }
    if (pinCreated != S_OK)
        return FailBuild(slot, "Cannot create out pin on demux");

    // Pins and connections, from the receiver to the renderer.
    if (FAILED(graph->FindPin(ReceiverPosition, ReceiverOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(slot, "Cannot find receiver output");
    if (FAILED(graph->FindPin(DemultiplexerPosition, DemultiplexerInputPin, FirstPinIndex, PINDIR_INPUT)))
        return FailBuild(slot, "Cannot find demux input");
    if (FAILED(graph->ConnectPins(ReceiverOutputPin, DemultiplexerInputPin)))
        return FailBuild(slot, "Cannot connect to demux");
    if (FAILED(graph->FindPin(DemultiplexerPosition, DemultiplexerOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(slot, "Cannot find demux output");
    if (FAILED(graph->FindPin(DecoderPosition, DecoderInputPin, FirstPinIndex, PINDIR_INPUT)))
        return FailBuild(slot, "Cannot find decoder input");
    if (FAILED(graph->ConnectPins(DemultiplexerOutputPin, DecoderInputPin)))
        return FailBuild(slot, information ? "Cannot connect to information filter" : decoder->connectMessage);
    if (information)
        return S_OK;
    if (FAILED(graph->FindPin(DecoderPosition, DecoderOutputPin, FirstPinIndex, PINDIR_OUTPUT)))
        return FailBuild(slot, "Cannot find decoder output");
    if (streamKind == AudioStreamKind) {
        if (FAILED(graph->FindPin(AudioRendererPosition, AudioRendererInputPin, FirstPinIndex, PINDIR_INPUT)))
            return FailBuild(slot, "Cannot find direct sound input");
        if (FAILED(graph->ConnectPins(DecoderOutputPin, AudioRendererInputPin)))
            return FailBuild(slot, "Cannot connect to direct sound");
        return S_OK;
    }
    if (FAILED(graph->RenderPin(DecoderOutputPin)))
        return FailBuild(slot, "Cannot connect to video renderer");
    return S_OK;
}
