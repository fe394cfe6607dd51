// The shell's resources: the program icon (159), the close and minimise
// button pictures (154, 155), the pop-up menu (132) and the network settings
// dialog template (129).
#include <iterator>

#include "platform/win32/dialog_template.h"
#include "platform/win32/menu.h"
#include "platform/win32/user.h"
#include "resources/resources.h"

namespace {

// ---- Bitmaps 154 and 155: round buttons on the black of the window's top --
const PaletteColour ButtonPalette[] = {
    {'.', 0x00000000},   // background
    {'o', 0x00B06030},   // rim, the colour of the frame's outer outline
    {'b', 0x00784218},   // upper half of the face
    {'d', 0x00502C10},   // lower half
    {'x', 0x00F0DCC8},   // the sign, the colour of the dialog labels
};

const char* const CloseButtonRows[] = {
    ".......................",
    "........ooooooo........",
    "......ooobbbbbooo......",
    ".....oobbbbbbbbboo.....",
    "....oobbbbbbbbbbboo....",
    "...oobbxbbbbbbbxbboo...",
    "...oobbxxbbbbbxxbboo...",
    "...obbbbxxbbbxxbbbbo...",
    "..oobbbbbxxbxxbbbbboo..",
    "..oobbbbbbxxxbbbbbboo..",
    "..ooddddddxxxddddddoo..",
    "..oodddddxxdxxdddddoo..",
    "...oddddxxdddxxddddo...",
    "...ooddxxdddddxxddoo...",
    "...ooddxdddddddxddoo...",
    "....oodddddddddddoo....",
    ".....oodddddddddoo.....",
    "......ooodddddooo......",
    "........ooooooo........",
    ".......................",
};

const char* const MinimiseButtonRows[] = {
    ".......................",
    "........ooooooo........",
    "......ooobbbbbooo......",
    ".....oobbbbbbbbboo.....",
    "....oobbbbbbbbbbboo....",
    "...oobbbbbbbbbbbbboo...",
    "...oobbbbbbbbbbbbboo...",
    "...obbbbbbbbbbbbbbbo...",
    "..oobbbbbbbbbbbbbbboo..",
    "..oobbxxxxxxxxxxxbboo..",
    "..ooddxxxxxxxxxxxddoo..",
    "..oodddddddddddddddoo..",
    "...odddddddddddddddo...",
    "...oodddddddddddddoo...",
    "...oodddddddddddddoo...",
    "....oodddddddddddoo....",
    ".....oodddddddddoo.....",
    "......ooodddddooo......",
    "........ooooooo........",
    ".......................",
};

const PixelImage CloseButtonImage{23, 20, ButtonPalette, std::size(ButtonPalette), CloseButtonRows};
const PixelImage MinimiseButtonImage{23, 20, ButtonPalette, std::size(ButtonPalette), MinimiseButtonRows};

// ---- Icon 159: a television set --------------------------------------------
const PaletteColour IconPalette[] = {
    {'.', CLR_NONE},     // transparent
    {'a', 0x00A0A0A0},   // antennas
    {'k', 0x00202020},   // outlines
    {'c', 0x00605850},   // cabinet
    {'l', 0x00F0C080},   // screen, light
    {'s', 0x00B06030},   // screen, blue
    {'w', 0x00FFFFFF},   // reflection
    {'n', 0x0040C0E0},   // knobs
};

const char* const IconRows[] = {
    "................................",
    ".........a............a.........",
    "..........a..........a..........",
    "...........a........a...........",
    "............a......a............",
    ".............a....a.............",
    "..............a..a..............",
    "...............aa...............",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "..kcccccccccccccccccccccccccck..",
    "..kcccccccccccccccccccccccccck..",
    "..kcckkkkkkkkkkkkkkkkkkcccccck..",
    "..kccklllllllllllllssskcccccck..",
    "..kcckllwwwlllllllsssskccnncck..",
    "..kcckllwllllllllssssskccnncck..",
    "..kcckllllllllllsssssskcccccck..",
    "..kccklllllllllssssssskcccccck..",
    "..kcckllllllllsssssssskccnncck..",
    "..kccklllllllssssssssskccnncck..",
    "..kcckllllllsssssssssskcccccck..",
    "..kccklllllssssssssssskcccccck..",
    "..kcckllllsssssssssssskckkkkck..",
    "..kcckkkkkkkkkkkkkkkkkkcccccck..",
    "..kccccccccccccccccccccckkkkck..",
    "..kcccccccccccccccccccccccccck..",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "........kkkkkkkkkkkkkkkk........",
    ".........kk..........kk.........",
    ".......kkkkk........kkkkk.......",
    "................................",
    "................................",
    "................................",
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

const MenuItemTemplate PopupItems[] = {
    {"Video Desctop ", 158, MF_STRING | MF_CHECKED, nullptr},
    {"Audio Decoder", 0, MF_POPUP, &AudioDecoderMenu},
    {"Video Decoder", 0, MF_POPUP, &VideoDecoderMenu},
    {nullptr, 0, MF_SEPARATOR, nullptr},
    {"Network Settings...", 134, MF_STRING, nullptr},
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
    {PushButtonStyle, 0, 96, 108, 40, 12, 1007, "BUTTON", "Connect"},
    {PushButtonStyle, 0, 96, 84, 40, 12, 1008, "BUTTON", "Default"},
    {PushButtonStyle, 0, 18, 108, 40, 12, 1009, "BUTTON", "Cancel"},
};
constexpr BYTE RussianCharset = 204;
const DialogTemplate NetworkDialogTemplate{
    WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT, 0, 0, 0, 153, 135, "",
    "System", 9, 700, 0, RussianCharset,
    NetworkDialogItems, static_cast<int>(std::size(NetworkDialogItems)),
};

template <typename T>
ResourceEntry Numbered(LPCSTR type, WORD id, const T& data) {
    return {type, id, nullptr, &data, sizeof(T)};
}

}  // namespace

std::vector<ResourceEntry> ShellResources() {
    return {
        Numbered(RT_GROUP_ICON, 159, IconImage),
        Numbered(RT_BITMAP, 154, CloseButtonImage),
        Numbered(RT_BITMAP, 155, MinimiseButtonImage),
        Numbered(RT_MENU, 132, MainMenuTemplate),
        Numbered(RT_DIALOG, 129, NetworkDialogTemplate),
    };
}
