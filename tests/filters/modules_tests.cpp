// The three built module files, loaded as the COM runtime loads them: each
// serves its class, and the receiver from its module really receives.
#include "tests/filters/private_network.h"
#include "tests/filters/test_graph.h"
#include "tests/support/datagram_builder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

struct ModuleCase {
    const char* path;
    const CLSID* clsid;
    const IID* own;  // the filter's own interface
};

// Loads the module, gets its class factory and has it make the filter. The caller owns the
// reference returned; null means that a step failed, which has been reported by then. The checks
// are EXPECTs followed by returns because an ASSERT can be used only in a function returning void.
// The module is left loaded, since the code of the filter lives in it.
IBaseFilter* CreateFromModule(const ModuleCase& module)
{
    void* handle = dlopen(module.path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle == nullptr)
        return nullptr;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    EXPECT_NE(getClassObject, nullptr);
    // The registration entry points only have to exist; they are not called, so the test registers
    // nothing.
    EXPECT_NE(dlsym(handle, "DllRegisterServer"), nullptr);
    EXPECT_NE(dlsym(handle, "DllUnregisterServer"), nullptr);
    if (getClassObject == nullptr)
        return nullptr;
    IClassFactory* factory = nullptr;
    // A module must refuse a class it does not serve, here the filter graph's, before it is asked
    // for its own.
    EXPECT_EQ(getClassObject(CLSID_FilterGraph, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject(*module.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (factory == nullptr)
        return nullptr;
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    // The filter has to outlive its factory, as it would after CoCreateInstance.
    factory->Release();
    return filter;
}

// The receiver must stay first, because the receiving test below picks it as Modules[0].
const ModuleCase Modules[] = {
    {RECEIVER_MODULE, &CLSID_MulticastReceiver, &IID_IReceiverAddressConfig},
    {DEMUX_MODULE, &CLSID_MPEG2Demultiplexer, &IID_IMpeg2Demultiplexer},
    {SECTIONS_MODULE, &CLSID_Mpeg2Data, &IID_IMpeg2Data},
};

TEST(FilterModules, EachServesItsFilterWithItsOwnInterface)
{
    for (const ModuleCase& module : Modules) {
        IBaseFilter* filter = CreateFromModule(module);
        ASSERT_NE(filter, nullptr) << module.path;
        IUnknown* own = nullptr;
        EXPECT_EQ(filter->QueryInterface(*module.own, reinterpret_cast<void**>(&own)), S_OK) << module.path;
        if (own != nullptr)
            own->Release();
        filter->Release();
    }
}

TEST(FilterModules, TheReceiverFromItsModuleReceives)
{
    REQUIRE_PRIVATE_NETWORK();
    TestGroup group = MakeTestGroup(20);
    IBaseFilter* receiver = CreateFromModule(Modules[0]);
    ASSERT_NE(receiver, nullptr);
    IReceiverAddressConfig* config = nullptr;
    ASSERT_EQ(receiver->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&config)), S_OK);
    // Group, port and adapter are set before the pipeline runs, so the receiver knows what to join
    // when it starts. The values are already in network byte order.
    config->SetGroupAddress(group.group, group.port);
    config->SetAdapterAddress(group.adapter);
    config->Release();
    CollectingFilter* collector = new CollectingFilter();
    {
        TestPipeline pipeline;
        pipeline.Add(receiver);
        pipeline.Add(collector);
        ASSERT_TRUE(pipeline.Link(receiver, collector));
        pipeline.Run();
        const Bytes datagram = fixtures::NumberedDatagram(1);
        LoopbackSender sender;
        sender.Send(group, datagram.data(), datagram.size());
        // Waits for equality and not for a size: the bytes received must be this one datagram and
        // nothing else.
        EXPECT_TRUE(collector->WaitFor([&](const Bytes& got) { return got == datagram; }));
    }
    receiver->Release();
    collector->Release();
}

}  // namespace
