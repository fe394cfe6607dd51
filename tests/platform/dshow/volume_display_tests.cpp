// The volume display of the video renderer's window: its line, and the stream
// overlay's box carrying it for a moment, alone or under the overlay's lines.
#include "platform/dshow/stream_overlay_panel.h"
#include "platform/dshow/volume_display_panel.h"
#include "tests/platform/dshow/media_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VolumeDisplay, TheVolumeAsALine)
{
    // The low word is the left channel, the high word the right. Equal channels give one number;
    // otherwise the louder leads and the quieter is named after it: 0x4000FFFF has left at 100 %
    // and right at 0x4000 / 0xFFFF, 25 %. Muted replaces the numbers.
    struct Case {
        DWORD volume;
        BOOL muted;
        const char* line;
    } cases[] = {
        {0xFFFFFFFFu, FALSE, "Volume 100 %"},
        {0x80008000u, FALSE, "Volume 50 %"},
        {0x4000FFFFu, FALSE, "Volume 100 %, right 25 %"},  // low word left
        {0xFFFF4000u, FALSE, "Volume 100 %, left 25 %"},
        {0x00000000u, FALSE, "Volume 0 %"},
        {0x80008000u, TRUE, "Muted"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, VolumeDisplayLine({c.volume, c.muted})) << std::hex << c.volume << " " << c.muted;
}

// A stream overlay over an area of 400 x 300 and the boxes it publishes.
class VolumeMomentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtk_init(nullptr, nullptr);
        // An offscreen window lets the area be realized and sized without a window on the screen.
        // The short pump gives GTK time for that before the overlay is attached.
        window_ = gtk_offscreen_window_new();
        area_ = gtk_drawing_area_new();
        gtk_widget_set_size_request(area_, 400, 300);
        gtk_container_add(GTK_CONTAINER(window_), area_);
        gtk_widget_show_all(window_);
        PumpFor(50);
        overlay_ = std::make_unique<StreamOverlay>(
            area_, [](StreamOverlayFacts&) {},
            [this](cairo_surface_t* box, int, int) {
                // Keeps the height only, so nothing here depends on how long the box lives.
                heights_.push_back(box != nullptr ? cairo_image_surface_get_height(box) : 0);
            });
    }
    void TearDown() override
    {
        // The overlay was given the area, so it goes before the window destroys that widget.
        overlay_.reset();
        gtk_widget_destroy(window_);
    }

    void Send(DWORD volume, BOOL muted)
    {
        // Both structures live on this stack frame, so the overlay has to take what it needs
        // during the call.
        VOLUME_DISPLAY display{volume, muted};
        COPYDATASTRUCT data{VolumeDisplayCopyData, sizeof display, &display};
        EXPECT_TRUE(overlay_->OnMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    }
    // -1 means that nothing has been published yet, 0 that the box was taken away.
    int Height() const { return heights_.empty() ? -1 : heights_.back(); }

    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    std::unique_ptr<StreamOverlay> overlay_;
    std::vector<int> heights_;  // of each box published, 0 for none
};

TEST_F(VolumeMomentTest, ALineForAMomentWhileTheOverlayIsOff)
{
    Send(0x80008000u, FALSE);
    const int line = Height();
    EXPECT_GT(line, 10);
    EXPECT_FALSE(overlay_->shown()) << "the stream overlay itself stays off";
    // The checks bracket the display time: still there after one second, gone within two more.
    PumpFor(1000);
    EXPECT_EQ(Height(), line) << "still shown after a second";
    PumpUntil([&] { return Height() == 0; }, 2000);
    EXPECT_EQ(Height(), 0) << "gone after a second and a half";
}

TEST_F(VolumeMomentTest, UnderTheOverlaysLinesWhileItIsOn)
{
    ASSERT_TRUE(overlay_->OnMessage(WM_KEYDOWN, 'I', 0));
    const int lines = Height();
    Send(0xFFFFFFFFu, TRUE);
    EXPECT_GT(Height(), lines) << "one line more";
    // The end of the moment shows as the earlier height, not 0, because the overlay stays on.
    PumpUntil([&] { return Height() == lines; }, 3000);
    EXPECT_EQ(Height(), lines) << "the overlay's own lines after the moment";
    EXPECT_TRUE(overlay_->shown());
}

TEST_F(VolumeMomentTest, ANewVolumeShowsFromItsOwnMoment)
{
    Send(0x80008000u, FALSE);
    PumpFor(1000);
    Send(0x90009000u, FALSE);
    // Two seconds after the first volume its own moment would be over; a box still there shows
    // that the second one started the time anew.
    PumpFor(1000);
    EXPECT_GT(Height(), 0) << "a second after the second volume";
    PumpUntil([&] { return Height() == 0; }, 2000);
    EXPECT_EQ(Height(), 0);
}

}  // namespace
