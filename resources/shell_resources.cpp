// The shell's resources: the program icon (159), the close and minimise
// button pictures (154, 155), the pop-up menu (132) and the network settings
// dialog template (129).
#include <iterator>

#include "platform/win32/dialog_template.h"
#include "platform/win32/menu.h"
#include "platform/win32/user.h"
#include "resources/resources.h"
#include "state/network_settings.h"

namespace {

// ---- Bitmaps 154 and 155: round buttons -----------------------------------
// The buttons stand at y 3 on the top band of the window frame: the
// background of each row is the frame colour of the window row behind it
// (steps 3 to 15 of ramp 0, step 15 again for its inner pixel), then black.
const PaletteColour ButtonPalette[] = {
    {'A', 0x00924E27},  // frame step 3
    {'B', 0x00884824},  // frame step 4
    {'C', 0x007E4221},  // frame step 5
    {'D', 0x00743C1E},  // frame step 6
    {'E', 0x006A361B},  // frame step 7
    {'F', 0x00603018},  // frame step 8
    {'G', 0x00562A15},  // frame step 9
    {'H', 0x004C2412},  // frame step 10
    {'I', 0x00421E0F},  // frame step 11
    {'J', 0x0038180C},  // frame step 12
    {'K', 0x002E1209},  // frame step 13
    {'L', 0x00240C06},  // frame step 14
    {'M', 0x001A0603},  // frame step 15
    {'.', 0x00000000},  // the window's fill
    {'o', 0x00B06030},  // rim, the colour of the frame's outer outline
    {'b', 0x00784218},  // upper half of the face
    {'d', 0x00502C10},  // lower half
    {'x', 0x00F0DCC8},  // the sign, the colour of the dialog labels
};

const char* const CloseButtonRows[] = {
    "AAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBoooooooBBBBBBBB", "CCCCCCooobbbbboooCCCCCC", "DDDDDoobbbbbbbbbooDDDDD",
    "EEEEoobbbbbbbbbbbooEEEE", "FFFoobbxbbbbbbbxbbooFFF", "GGGoobbxxbbbbbxxbbooGGG", "HHHobbbbxxbbbxxbbbboHHH",
    "IIoobbbbbxxbxxbbbbbooII", "JJoobbbbbbxxxbbbbbbooJJ", "KKooddddddxxxddddddooKK", "LLoodddddxxdxxdddddooLL",
    "MMModdddxxdddxxddddoMMM", "MMMooddxxdddddxxddooMMM", "...ooddxdddddddxddoo...", "....oodddddddddddoo....",
    ".....oodddddddddoo.....", "......ooodddddooo......", "........ooooooo........", ".......................",
};

const char* const MinimiseButtonRows[] = {
    "AAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBoooooooBBBBBBBB", "CCCCCCooobbbbboooCCCCCC", "DDDDDoobbbbbbbbbooDDDDD",
    "EEEEoobbbbbbbbbbbooEEEE", "FFFoobbbbbbbbbbbbbooFFF", "GGGoobbbbbbbbbbbbbooGGG", "HHHobbbbbbbbbbbbbbboHHH",
    "IIoobbbbbbbbbbbbbbbooII", "JJoobbxxxxxxxxxxxbbooJJ", "KKooddxxxxxxxxxxxddooKK", "LLoodddddddddddddddooLL",
    "MMModddddddddddddddoMMM", "MMMoodddddddddddddooMMM", "...oodddddddddddddoo...", "....oodddddddddddoo....",
    ".....oodddddddddoo.....", "......ooodddddooo......", "........ooooooo........", ".......................",
};

const PixelImage CloseButtonImage{23, 20, ButtonPalette, std::size(ButtonPalette), CloseButtonRows};
const PixelImage MinimiseButtonImage{23, 20, ButtonPalette, std::size(ButtonPalette), MinimiseButtonRows};

// ---- Icon 159: a television set --------------------------------------------
const PaletteColour IconPalette[] = {
    {'.', CLR_NONE},    // transparent
    {'a', 0x00A0A0A0},  // antennas
    {'k', 0x00202020},  // outlines
    {'c', 0x00605850},  // cabinet
    {'l', 0x00F0C080},  // screen, light
    {'s', 0x00B06030},  // screen, blue
    {'w', 0x00FFFFFF},  // reflection
    {'n', 0x0040C0E0},  // knobs
};

const char* const IconRows[] = {
    "................................", ".........a............a.........", "..........a..........a..........",
    "...........a........a...........", "............a......a............", ".............a....a.............",
    "..............a..a..............", "...............aa...............", "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "..kcccccccccccccccccccccccccck..", "..kcccccccccccccccccccccccccck..", "..kcckkkkkkkkkkkkkkkkkkcccccck..",
    "..kccklllllllllllllssskcccccck..", "..kcckllwwwlllllllsssskccnncck..", "..kcckllwllllllllssssskccnncck..",
    "..kcckllllllllllsssssskcccccck..", "..kccklllllllllssssssskcccccck..", "..kcckllllllllsssssssskccnncck..",
    "..kccklllllllssssssssskccnncck..", "..kcckllllllsssssssssskcccccck..", "..kccklllllssssssssssskcccccck..",
    "..kcckllllsssssssssssskckkkkck..", "..kcckkkkkkkkkkkkkkkkkkcccccck..", "..kccccccccccccccccccccckkkkck..",
    "..kcccccccccccccccccccccccccck..", "...kkkkkkkkkkkkkkkkkkkkkkkkkk...", "........kkkkkkkkkkkkkkkk........",
    ".........kk..........kk.........", ".......kkkkk........kkkkk.......", "................................",
    "................................", "................................",
};

const PixelImage IconImage{32, 32, IconPalette, std::size(IconPalette), IconRows};

// ---- Menu 132 ---------------------------------------------------------------
// Only the first submenu is shown, as the pop-up menu; its check marks hold
// the decoder choices and the "Video Desctop " setting.
const MenuItemTemplate AudioDecoderItems[] = {
    {"CyberLink", 139, MF_STRING, nullptr},
    {"InterVideo", 141, MF_STRING, nullptr},
    {"Moonlight", 140, MF_STRING | MF_CHECKED, nullptr},
};
const MenuTemplate AudioDecoderMenu{AudioDecoderItems, std::size(AudioDecoderItems)};

const MenuItemTemplate VideoDecoderItems[] = {
    {"CyberLink", 142, MF_STRING, nullptr},
    {"Elecard", 144, MF_STRING | MF_CHECKED, nullptr},
    {"InterVideo", 143, MF_STRING, nullptr},
};
const MenuTemplate VideoDecoderMenu{VideoDecoderItems, std::size(VideoDecoderItems)};

// An extension: the grids of video cells, the four cells marked at first.
const MenuItemTemplate VideoGridItems[] = {
    {"1 Cell", 171, MF_STRING, nullptr},   {"4 Cells", 172, MF_STRING | MF_CHECKED, nullptr},
    {"9 Cells", 173, MF_STRING, nullptr},  {"16 Cells", 174, MF_STRING, nullptr},
    {"36 Cells", 175, MF_STRING, nullptr},
};
const MenuTemplate VideoGridMenu{VideoGridItems, std::size(VideoGridItems)};

const MenuItemTemplate PopupItems[] = {
    {"Video Desctop ", 158, MF_STRING | MF_CHECKED, nullptr},
    {"Audio Decoder", 0, MF_POPUP, &AudioDecoderMenu},
    {"Video Decoder", 0, MF_POPUP, &VideoDecoderMenu},
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"Video Grid", 0, MF_POPUP, &VideoGridMenu},
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"Network Settings...", 134, MF_STRING, nullptr},
    {"Open Channel List...", 180, MF_STRING, nullptr},              // an extension
    {"Keep Channels Ready", 181, MF_STRING | MF_CHECKED, nullptr},  // an extension
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"About", 161, MF_STRING, nullptr},
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"Exit", 136, MF_STRING, nullptr},
};
const MenuTemplate PopupMenu{PopupItems, std::size(PopupItems)};

const MenuItemTemplate MainMenuItems[] = {
    {"Menu", 0, MF_POPUP, &PopupMenu},
};
const MenuTemplate MainMenuTemplate{MainMenuItems, std::size(MainMenuItems)};

// ---- Dialog 129: the network settings dialog --------------------------------
// The three push buttons; the dialog procedure creates the other controls.
constexpr DWORD PushButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DialogItemTemplate NetworkDialogItems[] = {
    {PushButtonStyle, 0, 96, 108, 40, 12, ConnectButtonId, "BUTTON", "Connect"},
    {PushButtonStyle, 0, 96, 84, 40, 12, DefaultButtonId, "BUTTON", "Default"},
    {PushButtonStyle, 0, 18, 108, 40, 12, CancelButtonId, "BUTTON", "Cancel"},
};
constexpr BYTE RussianCharset = 204;
const DialogTemplate NetworkDialogTemplate{
    WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT,
    0,
    0,
    0,
    153,
    135,
    "",
    "System",
    9,
    700,
    0,
    RussianCharset,
    NetworkDialogItems,
    static_cast<int>(std::size(NetworkDialogItems)),
};

template <typename T> ResourceEntry Numbered(LPCSTR type, WORD id, const T& data)
{
    return {type, id, nullptr, &data, sizeof(T)};
}

}  // namespace

std::vector<ResourceEntry> ShellResources()
{
    return {
        Numbered(RT_GROUP_ICON, 159, IconImage),         Numbered(RT_BITMAP, 154, CloseButtonImage),
        Numbered(RT_BITMAP, 155, MinimiseButtonImage),   Numbered(RT_MENU, 132, MainMenuTemplate),
        Numbered(RT_DIALOG, 129, NetworkDialogTemplate),
    };
}
