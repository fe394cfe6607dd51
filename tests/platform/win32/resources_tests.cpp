// Resource lookup, the program's pictures, menu 132 and dialog template 129.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/dialog_template.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/menu.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"
#include "resources/resources.h"

namespace {

// Installs the program's resource table once, before the first test of this suite. The lookup test
// below brings a table of its own and does without it.
class ProgramResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallProgramResources(); }
};

TEST(ResourceLookup, NumbersInEitherFormNamesWithoutCaseAndTypesMustMatch)
{
    static const unsigned char bytes[] = {1, 2, 3, 4, 5};
    // Only the address is used: it serves as a module handle that no other module shares.
    static int moduleTag;
    HMODULE module = reinterpret_cast<HMODULE>(&moduleTag);
    // One entry goes by name, with a null number, the other by number, with a null name. Their
    // data overlap but differ in size, 5 and 2 bytes, so a mixed-up lookup shows.
    const ResourceEntry table[] = {
        {RT_RCDATA, 0, "RECEIVER", bytes, sizeof bytes},
        {RT_RCDATA, 7, nullptr, bytes + 1, 2},
    };
    SetModuleResources(module, table, std::size(table));

    HRSRC named = FindResourceA(module, "receiver", RT_RCDATA);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(SizeofResource(module, named), 5u);
    // Compares pointers: the data are handed out in place and not copied.
    EXPECT_EQ(LockResource(LoadResource(module, named)), bytes);

    HRSRC numbered = FindResourceA(module, MAKEINTRESOURCEA(7), RT_RCDATA);
    ASSERT_NE(numbered, nullptr);
    // MAKEINTRESOURCEA carries the number in the pointer itself while "#7" spells it in text; both
    // must lead to the same entry.
    EXPECT_EQ(FindResourceA(module, "#7", RT_RCDATA), numbered);
    EXPECT_EQ(SizeofResource(module, numbered), 2u);

    EXPECT_EQ(FindResourceA(module, "RECEIVER", RT_BITMAP), nullptr) << "wrong type";
    EXPECT_EQ(FindResourceA(module, "#8", RT_RCDATA), nullptr);
    // All that follows the # must be digits, so this is not taken for number 7. In the same way
    // "RECEIVERS" below must not match on its first eight letters.
    EXPECT_EQ(FindResourceA(module, "#7x", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(module, "RECEIVERS", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "RECEIVER", RT_RCDATA), nullptr) << "another module's table";
}

// Reads one pixel as a COLORREF. Cairo keeps red in the higher bits and blue in the lowest,
// COLORREF the reverse, so the pixel 0x00C8DCF0 comes back as 0x00F0DCC8.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    cairo_surface_t* surface = BitmapSurface(bitmap);
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    // Rows are found by the stride, which counts bytes and may include padding.
    cairo_surface_flush(surface);
    auto pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                    y * cairo_image_surface_get_stride(surface) + x * 4);
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

TEST_F(ProgramResources, ButtonBitmapsAreRoundXAndMinusOf23By20)
{
    // In COLORREF order: blue 0xF0, green 0xDC, red 0xC8.
    constexpr COLORREF sign = 0x00F0DCC8;
    struct Case {
        const char* name;
        int centreX, centreY;  // a pixel of the sign at the centre
        int offX, offY;        // a pixel of the face that only the other sign covers
    };
    for (const Case& c : {Case{"#154", 11, 9, 11, 6}, Case{"#155", 11, 9, 8, 6}}) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), c.name);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        // GetObjectA returns the number of bytes it filled in, so a full BITMAP is its success
        // value.
        ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, 23);
        EXPECT_EQ(info.bmHeight, 20);
        // The bitmap reports 24 bits, though BitmapPixel reads its surface in steps of four bytes.
        EXPECT_EQ(info.bmBitsPixel, 24);
        // The picture carries the window's background around the round button. Its top row lies on
        // window row 3, so its row 12 must show window row 15.
        EXPECT_EQ(BitmapPixel(bitmap, 0, 0), 0x00924E27u) << "the frame colour of window row 3 behind it";
        EXPECT_EQ(BitmapPixel(bitmap, 22, 12), 0x001A0603u) << "window row 15";
        EXPECT_EQ(BitmapPixel(bitmap, 22, 19), 0x00000000u) << "the window's black below the frame";
        EXPECT_EQ(BitmapPixel(bitmap, c.centreX, c.centreY), sign);
        EXPECT_NE(BitmapPixel(bitmap, c.offX, c.offY), sign);
        // Each load gives a bitmap that the caller deletes. The load after the loop therefore has
        // to make number 154 afresh.
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    HBITMAP close = LoadBitmapA(nullptr, MAKEINTRESOURCEA(154));
    ASSERT_NE(close, nullptr) << "a number and a null instance work too";
    EXPECT_EQ(BitmapPixel(close, 7, 5), 0x00F0DCC8u) << "the X reaches the upper left";
    DeleteObject(close);
}

TEST_F(ProgramResources, IconIsSharedWithTransparentCornersAndTheArrowCursorExists)
{
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(159));
    ASSERT_NE(icon, nullptr);
    // The same handle comes back for the other spelling of the number; the icon is shared, so the
    // test does not destroy it.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "#159"), icon);
    cairo_surface_t* surface = IconSurface(icon);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 32);
    cairo_surface_flush(surface);
    // Returns the raw ARGB32 pixel, with alpha in the top byte: shifted right by 24 it is 0 for
    // clear and 0xFF for opaque.
    auto at = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface) + x * 4);
    };
    EXPECT_EQ(at(0, 0) >> 24, 0u) << "transparent corner";
    EXPECT_EQ(at(15, 16) >> 24, 0xFFu) << "opaque screen";
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(160)), nullptr);

    // The arrow belongs to the system and is found with a null instance only; asking the program's
    // module for it gives null.
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_STREQ(CursorName(arrow), "default");
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_ARROW), nullptr) << "the program has no cursors";
}

// The parts of a menu item that the tests compare. The submenu is left out, so each submenu is
// compared by a call of its own.
struct ExpectedItem {
    std::string text;
    UINT id;
    UINT flags;
};

std::vector<ExpectedItem> ItemsOf(HMENU menu)
{
    std::vector<ExpectedItem> items;
    for (const MenuItem& item : menu->items)
        items.push_back({item.text, item.id, item.flags});
    return items;
}

// EXPECT_EQ on vectors needs this operator. It is found, like PrintTo below, through the namespace
// of ExpectedItem, so both have to stay in that namespace.
bool operator==(const ExpectedItem& a, const ExpectedItem& b)
{
    return a.text == b.text && a.id == b.id && a.flags == b.flags;
}

// Lets a failing comparison show text, number and flags; without it GoogleTest would print the
// bytes of the struct.
void PrintTo(const ExpectedItem& item, std::ostream* out)
{
    *out << '"' << item.text << "\" " << item.id << " flags " << item.flags;
}

TEST_F(ProgramResources, Menu132HoldsThePopupWithItsItemsAndInitialMarks)
{
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(132));
    ASSERT_NE(menu, nullptr);
    // The top menu holds the single item "Menu", and everything the user picks from hangs in its
    // popup.
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(menu->items[0].text, "Menu");
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    // Compared to the letter, with the spelling and the blank at the end of the first text.
    // Submenu items and separators carry the number 0, so they can be reached by position only.
    EXPECT_EQ(ItemsOf(popup), (std::vector<ExpectedItem>{
                                  {"Video Desctop ", 158, MF_CHECKED},
                                  {"Audio Decoder", 0, MF_POPUP},
                                  {"Video Decoder", 0, MF_POPUP},
                                  {"", 0, MF_SEPARATOR},
                                  {"Video Grid", 0, MF_POPUP},
                                  {"", 0, MF_SEPARATOR},
                                  {"Network Settings...", 134, 0},
                                  {"Open Channel List...", 180, 0},
                                  {"Keep Channels Ready", 181, MF_CHECKED},
                                  {"", 0, MF_SEPARATOR},
                                  {"About", 161, 0},
                                  {"", 0, MF_SEPARATOR},
                                  {"Exit", 136, 0},
                              }));
    // Positions count separators too: the decoders are at 1 and 2, and the grids at 4, behind the
    // separator at 3.
    EXPECT_EQ(ItemsOf(GetSubMenu(popup, 1)), (std::vector<ExpectedItem>{
                                                 {"CyberLink", 139, 0},
                                                 {"InterVideo", 141, 0},
                                                 {"Moonlight", 140, MF_CHECKED},
                                             }));
    EXPECT_EQ(ItemsOf(GetSubMenu(popup, 2)), (std::vector<ExpectedItem>{
                                                 {"CyberLink", 142, 0},
                                                 {"Elecard", 144, MF_CHECKED},
                                                 {"InterVideo", 143, 0},
                                             }));
    // An extension: the grids of video cells.
    EXPECT_EQ(ItemsOf(GetSubMenu(popup, 4)), (std::vector<ExpectedItem>{
                                                 {"1 Cell", 171, 0},
                                                 {"4 Cells", 172, MF_CHECKED},
                                                 {"9 Cells", 173, 0},
                                                 {"16 Cells", 174, 0},
                                                 {"36 Cells", 175, 0},
                                             }));
    EXPECT_EQ(GetSubMenu(popup, 0), nullptr) << "a command item has no submenu";
    // The popup has 13 items, at 0 to 12, so 13 is the first position past the end.
    EXPECT_EQ(GetSubMenu(popup, 13), nullptr);
    EXPECT_TRUE(DestroyMenu(menu));
}

TEST_F(ProgramResources, CheckMarksByCommandReachIntoSubmenusAndStayPerMenu)
{
    // Two loads of the same resource, to show that marks are kept in each loaded menu and not in
    // the resource.
    HMENU menu = LoadMenuA(nullptr, "#132");
    HMENU other = LoadMenuA(nullptr, "#132");
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuState(popup, 144, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 144, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED) << "from the top menu too";
    // CheckMenuItem returns the state before the change: 142 was unchecked and 144 checked. The
    // new states are read back below.
    EXPECT_EQ(CheckMenuItem(popup, 142, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 144, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 142, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 144, MF_BYCOMMAND), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(GetSubMenu(other, 0), 144, MF_BYCOMMAND), MF_CHECKED) << "another copy keeps its marks";
    EXPECT_EQ(CheckMenuItem(popup, 158, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 158, MF_BYCOMMAND), MF_UNCHECKED);
    // All bits set means that no item has this command; 0 could not say so, as it is the state of
    // a plain unchecked item.
    EXPECT_EQ(GetMenuState(popup, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(CheckMenuItem(popup, 999, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
    // For a submenu item the count of its items stands above the low byte of flags: three items
    // give 0x300, joined with MF_POPUP.
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION), (3u << 8) | MF_POPUP) << "a submenu item with three items";

    // The popup is owned by the top menu, so it cannot be destroyed alone. Destroying the top menu
    // takes it along, after which its handle is no menu and queries on it fail instead of reaching
    // freed items.
    EXPECT_FALSE(DestroyMenu(popup)) << "a submenu goes with its menu";
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(popup));
    EXPECT_FALSE(DestroyMenu(menu)) << "destroyed once";
    EXPECT_EQ(GetMenuState(popup, 144, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_TRUE(DestroyMenu(other));
}

TEST_F(ProgramResources, Dialog129IsTheCaptionlessTemplateWithItsThreeButtons)
{
    HRSRC resource = FindResourceA(nullptr, "#129", RT_DIALOG);
    ASSERT_NE(resource, nullptr);
    // The resource data are a DialogTemplate laid out in memory and read in place; there is
    // nothing to release.
    auto* dialog = static_cast<const DialogTemplate*>(LockResource(LoadResource(nullptr, resource)));
    EXPECT_EQ(dialog->style, WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT);
    // Neither a caption nor a system menu: the dialog has no title bar.
    EXPECT_EQ(dialog->style & (WS_CAPTION | WS_SYSMENU), 0u);
    EXPECT_EQ(dialog->cx, 153);
    EXPECT_EQ(dialog->cy, 135);
    EXPECT_STREQ(dialog->title, "");
    EXPECT_STREQ(dialog->fontName, "System");
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->weight, 700);
    EXPECT_EQ(dialog->italic, 0);
    EXPECT_EQ(dialog->charset, 204);
    // An ASSERT, because the loop below reads items 0 to 2.
    ASSERT_EQ(dialog->itemCount, 3);
    struct Button {
        WORD id;
        const char* text;
        short x, y;
    };
    // In the order of the template. Connect and Default share the column at 96, Connect and Cancel
    // the row at 108; with 40 by 12 for each, Connect ends at 136 and 120, inside the 153 by 135
    // of the dialog.
    const Button buttons[] = {{1007, "Connect", 96, 108}, {1008, "Default", 96, 84}, {1009, "Cancel", 18, 108}};
    for (int i = 0; i < 3; ++i) {
        const DialogItemTemplate& item = dialog->items[i];
        SCOPED_TRACE(buttons[i].text);
        EXPECT_EQ(item.id, buttons[i].id);
        EXPECT_STREQ(item.text, buttons[i].text);
        EXPECT_STREQ(item.className, "BUTTON");
        EXPECT_EQ(item.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
        EXPECT_EQ(item.x, buttons[i].x);
        EXPECT_EQ(item.y, buttons[i].y);
        EXPECT_EQ(item.cx, 40);
        EXPECT_EQ(item.cy, 12);
    }
}

}  // namespace
