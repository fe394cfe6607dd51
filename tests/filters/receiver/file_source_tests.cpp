// The file source standing in for the receiver: registered under the
// receiver's class id, it plays the file in real time through the same pin.
#include "filters/receiver/file_source.h"
#include "tests/filters/test_graph.h"

#include <gtest/gtest.h>

namespace {

const std::string FixtureFile = std::string(FILTERS_FIXTURE_DIR) + "/fixture.ts";

TEST(TsFileSource, ServesTheReceiverClassAndPlaysTheFileInRealTime)
{
    std::string error;
    // Has to come before CoCreateInstance below, which then finds the file source under the
    // receiver's class id.
    ASSERT_TRUE(RegisterTsFileSourceAsReceiver(FixtureFile, &error)) << error;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IBaseFilter* source = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MulticastReceiver, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&source)),
              S_OK);
    IReceiverAddressConfig* config = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IReceiverAddressConfig, reinterpret_cast<void**>(&config)), S_OK);
    // The source accepts a group address as the receiver does, so code that configures a receiver
    // works unchanged; the data still comes from the file.
    EXPECT_EQ(config->SetGroupAddress(0x0A0A0AEBu, 0x0981), S_OK);
    config->Release();
    Bytes file = ReadFile(FixtureFile);
    CollectingFilter* collector = new CollectingFilter();
    {
        TestPipeline pipeline;
        pipeline.Add(source);
        pipeline.Add(collector);
        ASSERT_TRUE(pipeline.Link(source, collector));
        // Taken before Run, so that the time measured includes the start.
        auto start = std::chrono::steady_clock::now();
        pipeline.Run();
        // The first second of a three-second file.
        EXPECT_TRUE(collector->WaitFor([&](const Bytes& got) { return got.size() >= file.size() / 3; }));
        auto took = std::chrono::steady_clock::now() - start;
        // A third of the file is about one second of play; 700 ms leaves some slack for data sent
        // early, while a source that did not pace itself would be done far sooner.
        EXPECT_GT(took, std::chrono::milliseconds(700));
        Bytes got = collector->Received();
        // More than the third may have arrived by now, so everything received is compared with the
        // start of the file.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
    }
    // The filters are released before CoUninitialize ends the COM runtime they came from.
    source->Release();
    collector->Release();
    CoUninitialize();
}

TEST(TsFileSource, RefusesAFileThatIsNoTransportStream)
{
    std::string error;
    // The file exists and can be read, but it is plain text, so registration has to check the
    // content and give a reason in error.
    EXPECT_FALSE(RegisterTsFileSourceAsReceiver(std::string(FILTERS_FIXTURE_DIR) + "/facts.txt", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(RegisterTsFileSourceAsReceiver("/nonexistent/stream.ts", &error));
}

}  // namespace
