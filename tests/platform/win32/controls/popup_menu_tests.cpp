// TrackPopupMenu over the menu structure: check marks shown, the chosen
// command posted to the owner as WM_COMMAND, nothing when dismissed.
#include <gtest/gtest.h>

#include "platform/testing/window_automation.h"
#include "platform/win32/controls/controls.h"
#include "platform/win32/menu.h"
#include "platform/win32/resources.h"
#include "tests/platform/win32/controls/control_test_support.h"

namespace {

// The tables are built from the innermost menu outwards, because each outer one holds the address
// of the one inside it. The count beside each table is written by hand and must change with its
// rows.
const MenuItemTemplate DecoderItems[] = {
    {"CyberLink", 139, 0, nullptr},
    {"Moonlight", 140, MF_CHECKED, nullptr},
};
const MenuTemplate DecoderMenu{DecoderItems, 2};
const MenuItemTemplate PopupItems[] = {
    {"Video Desctop ", 158, MF_CHECKED, nullptr},
    {"Audio Decoder", 0, MF_POPUP, &DecoderMenu},
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"Exit", 136, 0, nullptr},
};
const MenuTemplate Popup{PopupItems, 4};
// TrackPopupMenu shows a popup and not a bar, so the bar holds the popup as its only item and the
// tests fetch it with GetSubMenu(menu, 0).
const MenuItemTemplate BarItems[] = {{"Menu", 0, MF_POPUP, &Popup}};
const MenuTemplate Bar{BarItems, 1};
const ResourceEntry MenuResource{RT_MENU, 132, nullptr, &Bar, sizeof Bar};

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before LoadMenuA, which finds the menu by the id 132 given in the resource
        // entry.
        SetModuleResources(nullptr, &MenuResource, 1);
        owner = CreateRecordingParent();
        menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(132));
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        // The chooser outlives the test that set it, and one of them captures that test's local
        // variables by reference, so it is removed before the next test.
        SetPopupMenuChooserForTesting(nullptr);
        DestroyMenu(menu);
        DestroyWindow(owner);
    }
    std::vector<WORD> Commands()
    {
        std::vector<WORD> ids;
        for (const RecordedNotice& notice : RecordedNotices())
            if (notice.message == WM_COMMAND)
                ids.push_back(LOWORD(notice.wParam));
        return ids;
    }

    HWND owner = nullptr;
    HMENU menu = nullptr;
};

TEST_F(PopupMenuTest, TheChosenCommandArrivesAtTheOwner)
{
    std::vector<PopupMenuEntry> shown;
    POINT shownAt{};
    // Takes the user's place: it receives the entries and the position, and returns the id of the
    // chosen command, or 0 for a dismissed menu.
    SetPopupMenuChooserForTesting([&](const std::vector<PopupMenuEntry>& items, POINT at) {
        shown = items;
        shownAt = at;
        return UINT{140};
    });
    EXPECT_TRUE(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 40, 30, 0, owner, nullptr));
    Settle();
    // Submenu entries follow their parent in one flat list: video at 0, audio at 1, its two
    // decoders at 2 and 3 with depth 1, the separator at 4 and Exit at 5.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].text, "Video Desctop ");
    EXPECT_TRUE(shown[0].checked);
    EXPECT_EQ(shown[1].text, "Audio Decoder");
    EXPECT_EQ(shown[2].id, 139u);
    EXPECT_FALSE(shown[2].checked);
    EXPECT_EQ(shown[2].depth, 1);
    EXPECT_TRUE(shown[3].checked);
    EXPECT_TRUE(shown[4].separator);
    EXPECT_EQ(shownAt.x, 40);
    EXPECT_EQ(shownAt.y, 30);
    // The command comes from inside the submenu, but arrives at the owner like one from the top
    // level.
    EXPECT_EQ(Commands(), std::vector<WORD>{140});
}

TEST_F(PopupMenuTest, DismissingChoosesNothing)
{
    SetPopupMenuChooserForTesting([](const std::vector<PopupMenuEntry>&, POINT) { return UINT{0}; });
    EXPECT_FALSE(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 5, 5, 0, owner, nullptr));
    Settle();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PopupMenuTest, ReturnCmdGivesTheCommandInsteadOfPostingIt)
{
    SetPopupMenuChooserForTesting([](const std::vector<PopupMenuEntry>&, POINT) { return UINT{136}; });
    // With TPM_RETURNCMD the result is the command id itself and not TRUE, and the owner hears
    // nothing.
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 5, 5, 0, owner, nullptr), 136);
    Settle();
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
