// "SysIPAddress32": the address in and out, the count of filled fields, and
// typing as a user types an address.
#include <gtest/gtest.h>

#include "tests/platform/win32/controls/control_test_support.h"

namespace {

class IpAddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = CreateRecordingParent();
        field = CreateWindowExA(0, "SysIPAddress32", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 34, 110, 238, 25,
                                parent, nullptr, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        Settle();
    }
    void TearDown() override { DestroyWindow(parent); }

    // Picks the nth entry among the container's children, counting from 0. The index moves on for
    // entries alone, so children of another kind do not shift the numbering. With too few entries
    // the result is null.
    GtkEntry* Field(int n)
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(ControlWidget(field)));
        GtkEntry* entry = nullptr;
        int index = 0;
        for (GList* child = children; child; child = child->next)
            if (GTK_IS_ENTRY(child->data) && index++ == n)
                entry = GTK_ENTRY(child->data);
        g_list_free(children);
        return entry;
    }
    LRESULT Read(DWORD* address) { return SendMessageA(field, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(address)); }

    HWND parent = nullptr;
    HWND field = nullptr;
};

TEST_F(IpAddressTest, GetAddressCountsFilledFieldsAndTakesBlanksAsZero)
{
    struct Case {
        const char* fields[4];
        LRESULT filled;
        DWORD address;
    } const cases[] = {
        {{"235", "10", "10", "10"}, 4, 0xEB0A0A0A}, {{"224", "0", "0", "0"}, 4, 0xE0000000}, {{"", "", "", ""}, 0, 0},
        {{"239", "", "255", "255"}, 3, 0xEF00FFFF}, {{"", "1", "2", "3"}, 3, 0x00010203},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 4; ++n)
            gtk_entry_set_text(Field(n), c.fields[n]);
        // Starts from a value that no case expects, so the blank case, whose address is 0, passes
        // just when the message really writes it.
        DWORD address = 0xDEADBEEF;
        EXPECT_EQ(Read(&address), c.filled) << c.fields[0] << "." << c.fields[1];
        EXPECT_EQ(address, c.address) << c.fields[0] << "." << c.fields[1];
    }
}

TEST_F(IpAddressTest, SetAddressFillsAllFourFields)
{
    SendMessageA(field, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(239, 255, 0, 7)));
    EXPECT_STREQ(gtk_entry_get_text(Field(0)), "239");
    // A field set to 0 shows "0" and counts as filled, unlike the blank fields after
    // IPM_CLEARADDRESS.
    EXPECT_STREQ(gtk_entry_get_text(Field(2)), "0");
    DWORD address = 0;
    EXPECT_EQ(Read(&address), 4);
    EXPECT_EQ(address, MAKEIPADDRESS(239, 255, 0, 7));
    SendMessageA(field, IPM_CLEARADDRESS, 0, 0);
    EXPECT_EQ(Read(&address), 0);
    EXPECT_TRUE(SendMessageA(field, IPM_ISBLANK, 0, 0));
}

TEST_F(IpAddressTest, TypingDigitsDotsAndBackspaceFillsTheFieldsInTurn)
{
    SetFocus(field);
    Settle();
    struct Case {
        const char* typed;
        DWORD address;
        LRESULT filled;
    } const cases[] = {
        {"235.10.10.10", MAKEIPADDRESS(235, 10, 10, 10), 4},
        {"224000000001", MAKEIPADDRESS(224, 0, 0, 1), 4},  // full fields pass the caret on
        {"10.x1.2.300", MAKEIPADDRESS(10, 1, 2, 255), 4},  // a letter is refused, 300 becomes 255
        {"1..2", MAKEIPADDRESS(1, 2, 0, 0), 2},            // '.' in an empty field stays there
    };
    for (const Case& c : cases) {
        SendMessageA(field, IPM_CLEARADDRESS, 0, 0);
        // Puts the caret back into the first field, since the typing of the case before has moved
        // it on.
        SendMessageA(field, IPM_SETFOCUS, 0, 0);
        TypeText(field, c.typed);
        DWORD address = 0;
        EXPECT_EQ(Read(&address), c.filled) << c.typed;
        EXPECT_EQ(address, c.address) << c.typed;
    }
    // Backspace at the start of a field goes back into the field before.
    SendMessageA(field, IPM_CLEARADDRESS, 0, 0);
    SendMessageA(field, IPM_SETFOCUS, 0, 0);
    TypeText(field, "12.");
    // The first Backspace moves back behind the 2 without erasing, the second erases the 2, and
    // the 9 then makes 19. Had the first one erased as well, the field would read 9.
    TypeKey(field, GDK_KEY_BackSpace);
    TypeKey(field, GDK_KEY_BackSpace);
    TypeText(field, "9");
    DWORD address = 0;
    EXPECT_EQ(Read(&address), 1);
    EXPECT_EQ(address, MAKEIPADDRESS(19, 0, 0, 0));
}

TEST_F(IpAddressTest, TabLeavesTheWholeControl)
{
    // Made after the address control, so it comes next in tab order: Tab must land here and not in
    // another of the four fields.
    HWND after = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 34, 170, 60, 20, parent,
                                 reinterpret_cast<HMENU>(110), nullptr, nullptr);
    Settle();
    SetFocus(field);
    Settle();
    TypeKey(field, GDK_KEY_Tab);
    EXPECT_EQ(GetFocus(), after);
}

}  // namespace
