// The media layer with the carried filters on the network: the sender plays
// the demo multiplex to a group of the test's own on loopback (inside the
// private network namespace of the test environment); receiver, demultiplexer,
// each decoder and the renderers put the programmes' pictures into the
// "ActiveMovie Window" and their tones on the sound server.
#include "media_test_support.h"
#include "network_test_support.h"

#include "platform/dshow/media_classes.h"
#include "platform/win32/winmm.h"
#include "platform/win32/window_internal.h"
#include "tools/demo/demo_programs.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// receiver -> demultiplexer "Out" (typed for the decoder, mapped to the PID) -> decoder.
struct NetworkGraph {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    std::vector<IUnknown*> held;
    IPin* decoderOutput = nullptr;

    bool Build(const Group& group, int decoder, int pinKind, ULONG pid)
    {
        UseDecoderModule();
        RegisterModule(QUOVANEL_RECEIVER_PATH);
        RegisterModule(QUOVANEL_DEMUX_PATH);
        if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))))
            return false;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        IBaseFilter* receiver = Create(CLSID_MulticastReceiver);
        IBaseFilter* demux = Create(CLSID_MPEG2Demultiplexer);
        IBaseFilter* decoderFilter = Create(DecoderClassIds[decoder]);
        if (receiver == nullptr || demux == nullptr || decoderFilter == nullptr)
            return false;
        IReceiverAddressConfig* address = nullptr;
        if (FAILED(receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&address))))
            return false;
        address->SetGroupAddress(inet_addr(group.address.c_str()), htons(static_cast<USHORT>(group.port)));
        address->SetAdapterAddress(inet_addr("127.0.0.1"));
        address->Release();
        graph->AddFilter(receiver, L"MPEG-2 Multicast Receiver");
        graph->AddFilter(demux, L"MPEG-2 Demultiplexer");
        graph->AddFilter(decoderFilter, nullptr);
        if (graph->Connect(Hold(FirstPin(receiver, PINDIR_OUTPUT)), Hold(FirstPin(demux, PINDIR_INPUT))) != S_OK)
            return false;
        IMpeg2Demultiplexer* demultiplexer = nullptr;
        if (FAILED(demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demultiplexer))))
            return false;
        AM_MEDIA_TYPE type = PinKindMediaType(pinKind);
        wchar_t name[] = L"Out";
        IPin* out = nullptr;
        HRESULT hr = demultiplexer->CreateOutputPin(&type, name, &out);
        demultiplexer->Release();
        if (FAILED(hr))
            return false;
        Hold(out);
        IMPEG2PIDMap* map = nullptr;
        if (FAILED(out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))))
            return false;
        hr = map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
        map->Release();
        decoderOutput = Hold(FirstPin(decoderFilter, PINDIR_OUTPUT));
        return SUCCEEDED(hr) && graph->Connect(out, Hold(FirstPin(decoderFilter, PINDIR_INPUT))) == S_OK;
    }

    IBaseFilter* Create(REFCLSID clsid)
    {
        IBaseFilter* filter = nullptr;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        return static_cast<IBaseFilter*>(Hold(filter));
    }
    template <typename T>
    T* Hold(T* object)
    {
        if (object != nullptr)
            held.push_back(object);
        return object;
    }

    ~NetworkGraph()
    {
        if (control != nullptr) {
            control->Stop();
            control->Release();
        }
        for (IUnknown* object : held)
            object->Release();
        if (graph != nullptr)
            graph->Release();
    }
};

class NetworkVideo : public ::testing::TestWithParam<int> {};

TEST_P(NetworkVideo, ProgrammePictureReachesTheWindow)
{
    if (!InPrivateNetwork())
        GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
    const int decoder = GetParam();
    const int kinds[3] = {0, 1, 3};
    const demo::DemoProgram& programme = demo::kPrograms[decoder];  // one colour per decoder
    Group group = TestGroup(static_cast<unsigned>(decoder));
    Sender sender(group);
    NetworkGraph chain;
    ASSERT_TRUE(chain.Build(group, decoder, kinds[decoder], programme.videoPid));
    ASSERT_EQ(chain.graph->Render(chain.decoderOutput), S_OK);
    HWND window = FindWindowA(nullptr, "ActiveMovie Window");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(chain.control->Run(), S_OK);
    unsigned seen = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
            seen = DrawnPixel(window, 0.5, 0.6);  // below the moving mark at the top
            return ColourNear(seen, programme.colour, 24);
        },
        20000))
        << programme.colourName << ": seen 0x" << std::hex << seen;
}

INSTANTIATE_TEST_SUITE_P(Decoders, NetworkVideo, ::testing::Values(0, 1, 2));

class NetworkAudio : public ::testing::TestWithParam<int> {};

TEST_P(NetworkAudio, ProgrammeToneReachesTheSoundServer)
{
    if (!InPrivateNetwork())
        GTEST_SKIP() << "multicast tests run only under scripts/test-env.sh";
    const int choice = GetParam();
    const int kinds[3] = {2, 4, 4};
    const demo::DemoAudio& audio = demo::kPrograms[choice].audio[0];
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Ok()) << "no sound server";
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    Group group = TestGroup(static_cast<unsigned>(4 + choice));
    Sender sender(group);
    NetworkGraph chain;
    ASSERT_TRUE(chain.Build(group, 3 + choice, kinds[choice], audio.pid));
    IBaseFilter* renderer = chain.Create(CLSID_DSoundRender);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(chain.graph->AddFilter(renderer, L"Default DirectSound Device"), S_OK);
    ASSERT_EQ(chain.graph->Connect(chain.decoderOutput, chain.Hold(FirstPin(renderer, PINDIR_INPUT))), S_OK);
    ASSERT_EQ(chain.control->Run(), S_OK);
    double level = 0.0, frequency = 0.0;
    EXPECT_TRUE(HearTone(recorder, audio.frequencyHz, 15000, &level, &frequency))
        << audio.language << ": level " << level << ", frequency " << frequency;
}

INSTANTIATE_TEST_SUITE_P(Decoders, NetworkAudio, ::testing::Values(0, 1, 2));

}  // namespace
