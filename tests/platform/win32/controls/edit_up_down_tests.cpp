// "EDIT" with ES_NUMBER and margins, the up-down control with its buddy, and
// push buttons.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win32/controls/control_test_support.h"

namespace {

// Each test starts with a number field and an up-down control that has the field as its buddy,
// with a range of 10 to 32000 and the position 25555. The control is created second because it
// needs the field's handle.
class EditUpDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateRecordingParent();
        edit = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 34, 170, 60, 20,
                               parent, reinterpret_cast<HMENU>(110), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        spinner = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 94,
                                      170, 25, 22, parent, 111, nullptr, edit, 32000, 10, 25555);
        ASSERT_NE(spinner, nullptr);
        Settle();
    }
    void TearDown() override { DestroyWindow(parent); }

    std::string EditText()
    {
        char text[64] = {};
        GetWindowTextA(edit, text, sizeof text);
        return text;
    }

    HWND parent = nullptr;
    HWND edit = nullptr;
    HWND spinner = nullptr;
};

TEST_F(EditUpDownTest, CreationShowsThePositionInTheBuddy)
{
    EXPECT_EQ(EditText(), "25555");
    // Comparing the whole result also checks that the high word, the error flag, is 0.
    EXPECT_EQ(SendMessageA(spinner, UDM_GETPOS, 0, 0), 25555);
    EXPECT_EQ(SendMessageA(spinner, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(edit));
}

TEST_F(EditUpDownTest, GetPosFlagsAnEmptyOrOutOfRangeBuddyTextInTheHighWord)
{
    // The range set at creation ends at 32000 and would flag 33033 and 65535 as errors.
    SendMessageA(spinner, UDM_SETRANGE32, 10, 65535);
    struct Case {
        const char* text;
        bool error;
        WORD position;
    } const cases[] = {
        {"10", false, 10}, {"65535", false, 65535}, {"33033", false, 33033}, {"9", true, 0},  {"65536", true, 0},
        {"", true, 0},     {"abc", true, 0},        {"12a", true, 0},        {"-5", true, 0},
    };
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.text);
        // LRESULT is wider than 32 bits on 64-bit systems; the cast keeps the two words that
        // UDM_GETPOS defines. Position 65535 fills the low word and must not spill into the high
        // one.
        auto result = static_cast<DWORD>(SendMessageA(spinner, UDM_GETPOS, 0, 0));
        EXPECT_EQ(HIWORD(result) != 0, c.error) << '"' << c.text << '"';
        // For the error cases the position in the table is only a filler and is not compared.
        if (!c.error) {
            EXPECT_EQ(LOWORD(result), c.position) << c.text;
            EXPECT_EQ(result, c.position) << c.text;
        }
    }
}

TEST_F(EditUpDownTest, SetPos32ShowsTheValueAsGiven)
{
    SendMessageA(spinner, UDM_SETRANGE32, 10, 65535);
    // The message returns the previous position, here the one from creation.
    EXPECT_EQ(SendMessageA(spinner, UDM_SETPOS32, 0, 33033), 25555);
    EXPECT_EQ(EditText(), "33033");
    // 70000 lies above the range, yet the text shows it unchanged; it is reading the position back
    // that reports the error.
    SendMessageA(spinner, UDM_SETPOS32, 0, 70000);
    EXPECT_EQ(EditText(), "70000");
    EXPECT_NE(HIWORD(SendMessageA(spinner, UDM_GETPOS, 0, 0)), 0);
}

TEST_F(EditUpDownTest, NumberFieldRefusesTypedNonDigits)
{
    SetWindowTextA(edit, "");
    SetFocus(edit);
    Settle();
    // The letters and the minus sign are dropped one by one, and the digits 3, 3, 0, 3, 3 remain.
    TypeText(edit, "3a3-0b33");
    EXPECT_EQ(EditText(), "33033");
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(EditUpDownTest, ArrowKeysAndButtonsStepWithinTheRange)
{
    SendMessageA(spinner, UDM_SETRANGE32, 10, 65535);
    // One below the top: the first Up reaches 65535 and the second must stay there rather than
    // wrap to 10.
    SendMessageA(spinner, UDM_SETPOS32, 0, 65534);
    SetFocus(edit);
    Settle();
    TypeKey(edit, GDK_KEY_Up);
    EXPECT_EQ(EditText(), "65535");
    TypeKey(edit, GDK_KEY_Up);
    EXPECT_EQ(EditText(), "65535");
    // Typed text counts from where it stands.
    SetWindowTextA(edit, "11");
    TypeKey(edit, GDK_KEY_Down);
    // The first Down went from 11 to 10, the lower end, so this one must change nothing.
    TypeKey(edit, GDK_KEY_Down);
    EXPECT_EQ(EditText(), "10");

    // The drawing area has a GDK window of its own, at its place.
    GdkWindow* area = gtk_widget_get_window(ControlWidget(spinner));
    ASSERT_TRUE(gtk_widget_get_has_window(ControlWidget(spinner)));
    // The control is 22 high: y = 5 falls on the upper arrow, which counts up, and y = 17 below on
    // the lower one.
    ClickGdkWindow(area, 12, 5);
    EXPECT_EQ(EditText(), "11");
    ClickGdkWindow(area, 12, 17);
    EXPECT_EQ(EditText(), "10");
}

TEST_F(EditUpDownTest, MarginsAreKept)
{
    // The left margin travels in the low word, both when it is set and when it is read back.
    SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(5, 0));
    EXPECT_EQ(LOWORD(SendMessageA(edit, EM_GETMARGINS, 0, 0)), 5);
}

// The button is pressed in three ways, by message, by the space bar and by mouse, and each must
// give one BN_CLICKED with the button's id and handle.
TEST(ButtonTest, ClicksReachTheParentAsCommands)
{
    HWND parent = CreateRecordingParent();
    HWND button = CreateWindowExA(0, "BUTTON", "Connect", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10,
                                  80, 24, parent, reinterpret_cast<HMENU>(1007), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    Settle();
    SendMessageA(button, BM_CLICK, 0, 0);
    SetFocus(button);
    Settle();
    TypeKey(button, GDK_KEY_space);
    // A GTK button takes mouse input through a separate event window, so the click goes there, at
    // the middle of the 80 x 24 button.
    ClickGdkWindow(gtk_button_get_event_window(GTK_BUTTON(ControlWidget(button))), 40, 12);
    int clicks = 0;
    for (const RecordedNotice& notice : RecordedNotices()) {
        // The parent records other messages too, and those do not count as clicks.
        if (notice.message != WM_COMMAND)
            continue;
        EXPECT_EQ(LOWORD(notice.wParam), 1007);
        EXPECT_EQ(notice.code, BN_CLICKED);
        EXPECT_EQ(notice.lParam, reinterpret_cast<LPARAM>(button));
        ++clicks;
    }
    EXPECT_EQ(clicks, 3);
    DestroyWindow(parent);
}

}  // namespace
