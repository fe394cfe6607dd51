// What the program tells a video window for its stream information overlay.
#include "graph/decoders.h"
#include "playback/stream_overlay.h"
#include "playback/video_windows.h"
#include "platform/dshow/stream_overlay.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/win32/win32.h"
#include "state/stream_coding.h"
#include "ts/vocabulary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// 2025-03-01 23:30:00 UTC (date -u -d '2025-03-01 23:30' +%s).
constexpr std::int64_t LateEvening = 1740871800;

// Local time is Central European (one hour east of UTC, no summer time).
class LocalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied because the setenv below may invalidate the pointer getenv returned.
        const char* zone = std::getenv("TZ");
        if (zone != nullptr)
            saved = zone;
        // In a POSIX zone string the offset is what is added to local time to reach UTC, so the
        // minus sign means east. Without a second zone name there is no summer time.
        setenv("TZ", "CET-1", 1);
        tzset();
    }
    // tzset has to follow the change of TZ, or the C library could go on converting with the
    // test's zone.
    void TearDown() override
    {
        if (saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved.c_str(), 1);
        tzset();
    }
    std::string saved;
};

TEST_F(LocalTime, ProgrammeTextsInLocalTime)
{
    // LateEvening is 00:30 local time on the next day. The running event starts three hours
    // earlier, at 21:30, and its 5400 s (90 minutes) end at 23:00; 4500 s (75 minutes) from 00:30
    // end at 01:45. Without a duration only the start is shown, and without a start no time at
    // all, even if the duration is known. Status 4 and status 0 add no remark.
    struct Case {
        const char* name;
        std::optional<ProgrammeEvent> event;
        std::string text;
    } cases[] = {
        {"running",
         ProgrammeEvent{.start = LateEvening - 3 * 3600, .duration = 5400, .runningStatus = 4, .title = "News"},
         "21:30\u201323:00 News"},
        {"across midnight",
         ProgrammeEvent{.start = LateEvening, .duration = 4500, .runningStatus = 4, .title = "Late Film"},
         "00:30\u201301:45 Late Film"},
        {"not running", ProgrammeEvent{.start = LateEvening, .duration = 600, .runningStatus = 1, .title = "Soon"},
         "00:30\u201300:40 Soon (not running)"},
        {"pausing", ProgrammeEvent{.start = LateEvening, .duration = 600, .runningStatus = 3, .title = "Match"},
         "00:30\u201300:40 Match (pausing)"},
        {"status undefined", ProgrammeEvent{.start = LateEvening, .duration = 600, .runningStatus = 0, .title = "A"},
         "00:30\u201300:40 A"},
        {"duration undefined",
         ProgrammeEvent{.start = LateEvening, .duration = {}, .runningStatus = 4, .title = "Open end"},
         "00:30 Open end"},
        {"start undefined", ProgrammeEvent{.start = {}, .duration = 600, .runningStatus = 4, .title = "Some time"},
         "Some time"},
        {"no event", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ProgrammeText(c.event)) << c.name;
    // The next programme is not running yet, as it should be; running would be told.
    const ProgrammeEvent next{.start = LateEvening, .duration = 600, .runningStatus = 1, .title = "Soon"};
    // The second argument marks the event as the next one, which turns the remarks round: status 1
    // adds nothing here, while status 4 adds "(running)".
    EXPECT_EQ("00:30\u201300:40 Soon", ProgrammeText(next, true));
    ProgrammeEvent early = next;
    early.runningStatus = 4;
    EXPECT_EQ("00:30\u201300:40 Soon (running)", ProgrammeText(early, true));
}

// Filled by OverlayWindowProc and emptied in DescribedWindow::SetUp. It holds copies, since the
// data of a WM_COPYDATA message is valid only while the message is being handled.
std::vector<STREAM_OVERLAY_TEXT> Received;

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The tag and the exact size are checked before the cast. Data that fails the check is
        // answered with TRUE as well but not recorded, so it shows up as a missing entry in
        // Received.
        if (data->dwData == StreamOverlayCopyData && data->cbData == sizeof(STREAM_OVERLAY_TEXT))
            Received.push_back(*static_cast<const STREAM_OVERLAY_TEXT*>(data->lpData));
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateOverlayWindow()
{
    // A window class name can be registered only once while it is in use, and each test of the
    // fixture makes a new window of this class.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = OverlayWindowProc;
        wc.lpszClassName = "OverlayTestWindow";
        RegisterClassExA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "OverlayTestWindow", "Video", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                           nullptr);
}

// Puts a window into slot 5 and makes a table of two programs current. The first has nothing but
// its number; the second has an H.264 stream at index 0, an MPEG-2 stream at index 1 and a present
// event but no following one. The table only borrows the fixture's entries array.
class DescribedWindow : public LocalTime {
protected:
    void SetUp() override
    {
        // The base class sets the time zone first and restores it last, so the event times are
        // converted in the test's zone throughout.
        LocalTime::SetUp();
        Received.clear();
        entries[0].programNumber = 1;
        entries[1].programNumber = 2;
        entries[1].streamPid[0] = 0x201;
        entries[1].streamType[0] = ts::StreamTypeH264;
        entries[1].streamPid[1] = 0x202;
        entries[1].streamType[1] = ts::StreamTypeMpeg2Video;
        {
            MessageBoxRecorder quiet;  // a table without a sections filter says so
            table = std::make_unique<ProgramTable>(nullptr);
        }
        table->entries = entries;
        table->entryCount = 2;
        CurrentProgramTable = table.get();
        // The present and following events run parallel to the table's entries: index 1 belongs to
        // entries[1].
        CurrentPresentFollowing.assign(2, {});
        CurrentPresentFollowing[1].present =
            ProgrammeEvent{.start = LateEvening, .duration = 4500, .runningStatus = 4, .title = "Late Film"};
        window = CreateOverlayWindow();
        VideoWindowTable.window[5] = window;
    }
    void TearDown() override
    {
        // The slot lets go of the window before it is destroyed, so the table does not keep a dead
        // handle.
        VideoWindowTable.window[5] = nullptr;
        DestroyWindow(window);
        table->entries = nullptr;  // not the table's own
        table->entryCount = 0;
        table.reset();
        CurrentProgramTable = nullptr;
        CurrentPresentFollowing.clear();
        VideoDecoderChoice = 0;
        LocalTime::TearDown();
    }

    ProgramEntry entries[2]{};
    std::unique_ptr<ProgramTable> table;
    HWND window = nullptr;
};

TEST_F(DescribedWindow, GetsTheCodingTheDecoderChoiceAndNowAndNext)
{
    VideoDecoderChoice = 1;
    // The last argument is the stream's index within the program and picks the coding. The decoder
    // name follows the global choice as it stands at each call, so the two messages differ in both
    // fields.
    DescribeVideoWindow(5, entries[1], 0);
    VideoDecoderChoice = 2;
    DescribeVideoWindow(5, entries[1], 1);
    ASSERT_EQ(2u, Received.size());
    EXPECT_STREQ("H.264", Received[0].coding);
    EXPECT_STREQ("InterVideo", Received[0].decoder);
    EXPECT_STREQ("00:30\u201301:45 Late Film", Received[0].now);
    // Only a present event was set, so the next programme's text is empty rather than a repeat of
    // the present one.
    EXPECT_STREQ("", Received[0].next);
    EXPECT_STREQ("MPEG-2", Received[1].coding);
    EXPECT_STREQ("CyberLink", Received[1].decoder);
}

TEST_F(DescribedWindow, TitleTooLongIsCutBeforeAWholeCharacter)
{
    // "00:30–01:45 " takes 14 bytes (the dash three): the first "é" still fits
    // the field's 159, the second would be cut in two.
    std::string title(sizeof(STREAM_OVERLAY_TEXT::now) - 1 - 14 - 3, 'x');
    // With 159 usable bytes the filler is 159 - 14 - 3 = 142 letters. Times and filler make 156
    // bytes, the first "é" brings them to 158 and the second would need 160. The text therefore
    // stops one byte short of the limit, which is why sizeof - 2 is expected below.
    title += "\u00e9\u00e9";
    CurrentPresentFollowing[1].present->title = title;
    DescribeVideoWindow(5, entries[1], 0);
    ASSERT_EQ(1u, Received.size());
    const std::string now = Received[0].now;
    EXPECT_EQ(sizeof(STREAM_OVERLAY_TEXT::now) - 2, now.size());
    // The last three bytes are one filler letter and the two bytes of a whole "é".
    EXPECT_EQ("x\u00e9", now.substr(now.size() - 3));
}

TEST_F(DescribedWindow, ProgramWithoutPresentFollowingSendsNoTimes)
{
    // entries[0] has no stream type and no events, yet one message still goes out, with those
    // texts empty and the decoder name for choice 0 filled in.
    DescribeVideoWindow(5, entries[0], 0);
    ASSERT_EQ(1u, Received.size());
    EXPECT_STREQ("", Received[0].coding);
    EXPECT_STREQ("Elecard", Received[0].decoder);
    EXPECT_STREQ("", Received[0].now);
    EXPECT_STREQ("", Received[0].next);
}

TEST_F(DescribedWindow, SlotWithoutWindowSendsNothing)
{
    // The same program and stream do send a message from slot 5; only the slot without a window
    // differs.
    DescribeVideoWindow(6, entries[1], 0);
    EXPECT_TRUE(Received.empty());
}

}  // namespace
