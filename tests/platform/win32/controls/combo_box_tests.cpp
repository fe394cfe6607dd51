// "ComboBox" with CBS_DROPDOWNLIST | CBS_SORT: sorted items, item data, prefix
// search, selection, the dropped list, and the keyboard.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win32/controls/control_test_support.h"

namespace {

// For a child window the menu argument of CreateWindowExA carries the control's id, hence the cast
// where it is used.
constexpr int ListId = 112;

// Each test gets a fresh, empty combo box in a recording parent. The helpers wrap the CB_
// messages, so the tests go through the same message interface as a program.
class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateRecordingParent();
        list = CreateWindowExA(
            0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 34, 50,
            238, 200, parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(ListId)), nullptr, nullptr);
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_NE(list, nullptr);
        Settle();
    }
    // Destroying the parent destroys the combo box with it.
    void TearDown() override { DestroyWindow(parent); }

    LRESULT Add(const char* text) { return SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    // The search begins after the item at start; -1 begins it at the first item.
    LRESULT Find(int start, const char* text)
    {
        return SendMessageA(list, CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
    }
    std::string Text(int index)
    {
        // CB_GETLBTEXT passes no buffer size, so item texts must fit in 255 characters and the
        // terminator. The zeroed buffer reads as an empty string if nothing is written.
        char text[256] = {};
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    LRESULT Selection() { return SendMessageA(list, CB_GETCURSEL, 0, 0); }
    // Counts the selection notices recorded so far; a test that wants those of one action clears
    // the record first.
    int SelectionNotices()
    {
        int count = 0;
        for (const RecordedNotice& notice : RecordedNotices())
            count += notice.message == WM_COMMAND && notice.code == CBN_SELCHANGE;
        return count;
    }

    HWND parent = nullptr;
    HWND list = nullptr;
};

// Each addition returns the index where the item landed. After eth0, localhost and Wlan0, the item
// ETH1 goes in at 1, between eth0 and localhost; a plain byte comparison would have put the
// capitals first.
TEST_F(ComboBoxTest, ItemsAreSortedWithoutRegardToCase)
{
    EXPECT_EQ(Add("localhost"), 0);
    EXPECT_EQ(Add("eth0"), 0);
    EXPECT_EQ(Add("Wlan0"), 2);
    EXPECT_EQ(Add("ETH1"), 1);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Text(0), "eth0");
    EXPECT_EQ(Text(1), "ETH1");
    EXPECT_EQ(Text(2), "localhost");
    EXPECT_EQ(Text(3), "Wlan0");
}

// Starting after 0, "eth" finds item 1; starting after 1, it passes 2 and 3, wraps and finds 0.
// The start item itself is examined last, so "w" from 3 still finds 3. "host" occurs only inside
// an item, and "localhost2" is longer than the item it resembles, so both fail.
TEST_F(ComboBoxTest, FindStringIsACaseInsensitivePrefixSearchThatWraps)
{
    for (const char* text : {"eth0", "eth1", "localhost", "wlan0"})
        Add(text);
    struct Case {
        int start;
        const char* text;
        LRESULT found;
    } const cases[] = {
        {-1, "localhost", 2}, {-1, "LOCAL", 2},           {-1, "eth", 0}, {0, "eth", 1}, {1, "eth", 0},
        {-1, "host", CB_ERR}, {-1, "localhost2", CB_ERR}, {3, "w", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.start, c.text), c.found) << c.start << " " << c.text;
}

TEST_F(ComboBoxTest, SelectionAndItemDataFollowTheItems)
{
    EXPECT_EQ(Selection(), CB_ERR);
    LRESULT localhost = Add("localhost");
    EXPECT_EQ(SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(localhost), 0x0100007F), TRUE);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(localhost), 0), 0);
    // Items sorted in before the selected one do not move the selection off it.
    LRESULT eth = Add("eth0");
    SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(eth), 0x0A00000A);
    // eth0 took index 0 and pushed localhost to 1. The selection and the item data must move along
    // with it.
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 1, 0), 0x0100007F);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 0, 0), 0x0A00000A);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 5, 0), CB_ERR);
    // -1 or a bad index clears the selection and answers CB_ERR.
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(Selection(), CB_ERR);
    // Selects an item again, so that the bad index 9 has a selection to clear.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(Selection(), CB_ERR);
    // The program's own changes send no CBN_SELCHANGE.
    EXPECT_EQ(SelectionNotices(), 0);
}

TEST_F(ComboBoxTest, ShowDropDownOpensTheList)
{
    Add("localhost");
    Add("eth0");
    SetFocus(list);
    EXPECT_EQ(SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
    // Opening and closing the list may need GTK events to run before the state is read.
    Settle(100);
    EXPECT_EQ(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    SendMessageA(list, CB_SHOWDROPDOWN, FALSE, 0);
    Settle(100);
    EXPECT_EQ(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

// The steps build on each other. From 2, the first "e" wraps round to eth0 and the second moves on
// to eth1; Up and Down then go to 0 and back to 1.
TEST_F(ComboBoxTest, KeysChooseItemsAndTellTheParent)
{
    for (const char* text : {"eth0", "eth1", "localhost"})
        Add(text);
    SetFocus(list);
    Settle();
    struct Step {
        guint key;
        LRESULT selected;
    } const steps[] = {
        {GDK_KEY_l, 2},                   // the first item beginning with the letter
        {GDK_KEY_e, 0},  {GDK_KEY_e, 1},  // the next one
        {GDK_KEY_Up, 0}, {GDK_KEY_Down, 1},
    };
    for (const Step& step : steps) {
        // Cleared before each key, so the count below belongs to this key alone.
        RecordedNotices().clear();
        TypeKey(list, step.key);
        EXPECT_EQ(Selection(), step.selected) << gdk_keyval_name(step.key);
        // A choice made by key sends exactly one CBN_SELCHANGE, unlike one set by CB_SETCURSEL.
        EXPECT_EQ(SelectionNotices(), 1) << gdk_keyval_name(step.key);
    }
    char text[32] = {};
    // The window text of a drop-down list is that of the selected item, here index 1 after the
    // last step.
    GetWindowTextA(list, text, sizeof text);
    EXPECT_STREQ(text, "eth1");
}

}  // namespace
