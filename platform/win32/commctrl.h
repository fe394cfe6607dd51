// Common controls subset: the tree view with its image lists, the combo box,
// the IP address field, the edit field with the up-down control, push buttons,
// and the pop-up menu. The controls are window classes of this layer over GTK 3
// widgets, created with CreateWindowExA; they answer the messages below with
// the Windows behaviour the program relies on. Where this layer differs from
// what the Windows name suggests, the declaration says so.
#pragma once

#include "platform/win32/types.h"

// ---- Class names (compared without regard to case) ----
#define WC_TREEVIEWA "SysTreeView32"
#define WC_COMBOBOXA "ComboBox"
#define WC_IPADDRESSA "SysIPAddress32"
#define WC_EDITA "Edit"
#define WC_BUTTONA "Button"
#define UPDOWN_CLASSA "msctls_updown32"

// ---- InitCommonControlsEx ----
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;  // 8
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_STANDARD_CLASSES 0x00004000

// Registers the control classes (all of them, whatever dwICC names). FALSE
// when the structure is missing or its size is not 8.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- Notification header (WM_NOTIFY's lParam) ----
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// ---- Image lists ----
#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR24 0x0018

// A list of equally sized pictures. ImageList_Add takes a bitmap of the
// list's height whose width is a multiple of the picture width (one picture
// per slice) and returns the index of its first picture, or -1. Masks are not
// supported: a mask argument is ignored and pictures are drawn opaque.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Destroy(HIMAGELIST list);

// ---- Tree view ----
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_NOTOOLTIPS 0x0080

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040

#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020

// Special item handles. On this 64-bit platform TVI_ROOT is 0xFFFF0000 sign
// extended (-0x10000), as a 64-bit Windows build sees it.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD)))

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEMA = TVITEMA*;

struct TVITEMEXA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    int iIntegral;
};

struct TVINSERTSTRUCTA {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    union {
        TVITEMEXA itemex;
        TVITEMA item;
    };
};
using LPTVINSERTSTRUCTA = TVINSERTSTRUCTA*;

#define TVM_INSERTITEMA 0x1100  // lParam TVINSERTSTRUCTA*; returns HTREEITEM or 0
#define TVM_DELETEITEM 0x1101   // lParam item or TVI_ROOT (all items)
#define TVM_EXPAND 0x1102
#define TVM_GETCOUNT 0x1105
#define TVM_SETIMAGELIST 0x1109  // wParam TVSIL_NORMAL; returns the previous list
#define TVM_GETNEXTITEM 0x110A   // wParam TVGN_*, lParam item
#define TVM_SELECTITEM 0x110B    // wParam TVGN_CARET, lParam item (0: no selection)
#define TVM_GETITEMA 0x110C
#define TVM_SETITEMA 0x110D      // lParam TVITEMA* with hItem
#define TVM_SETBKCOLOR 0x111D    // lParam COLORREF; returns the previous colour
#define TVM_SETTEXTCOLOR 0x111E  // lParam COLORREF; returns the previous colour
#define TVM_GETBKCOLOR 0x111F
#define TVM_GETTEXTCOLOR 0x1120

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002

#define TVSIL_NORMAL 0

#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009

#define TVN_FIRST (-400)
#define TVN_SELCHANGINGA (TVN_FIRST - 1)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)  // -402

#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

// Sent with WM_NOTIFY to the tree's parent after every change of the
// selection (by mouse, keyboard or TVM_SELECTITEM), never without a change.
struct NMTREEVIEWA {
    NMHDR hdr;
    UINT action;  // TVC_*
    TVITEMA itemOld;
    TVITEMA itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEWA = NMTREEVIEWA*;

// ---- Combo box ----
#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
#define CBS_DROPDOWNLIST 0x0003
#define CBS_SORT 0x0100
#define CBS_HASSTRINGS 0x0200

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_ADDSTRING 0x0143  // returns the index the item received (sorted with CBS_SORT)
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147  // CB_ERR when nothing is selected
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C    // case-insensitive prefix; wParam start (-1: whole list)
#define CB_SETCURSEL 0x014E     // wParam index, -1 clears; CB_ERR for -1 or a bad index
#define CB_SHOWDROPDOWN 0x014F  // wParam TRUE opens, FALSE closes the list
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157

#define CBN_SELCHANGE 1

// ---- IP address field ----
#define IPM_CLEARADDRESS 0x0464
#define IPM_SETADDRESS 0x0465  // lParam address, first field in the top byte
#define IPM_GETADDRESS 0x0466  // lParam DWORD*; returns the count of non-blank fields
#define IPM_SETFOCUS 0x0468
#define IPM_ISBLANK 0x0469

#define MAKEIPADDRESS(b1, b2, b3, b4)                                                                                  \
    (static_cast<DWORD>(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
#define FIRST_IPADDRESS(x) ((static_cast<DWORD>(x) >> 24) & 0xFF)
#define SECOND_IPADDRESS(x) ((static_cast<DWORD>(x) >> 16) & 0xFF)
#define THIRD_IPADDRESS(x) ((static_cast<DWORD>(x) >> 8) & 0xFF)
#define FOURTH_IPADDRESS(x) (static_cast<DWORD>(x) & 0xFF)

// ---- Edit field ----
#define ES_LEFT 0x0000
#define ES_AUTOHSCROLL 0x0080
#define ES_NUMBER 0x2000  // typed characters other than digits are refused

#define EN_CHANGE 0x0300  // WM_COMMAND to the parent after the user changed the text

#define EM_LIMITTEXT 0x00C5
#define EM_SETMARGINS 0x00D3  // wParam EC_*, lParam MAKELONG(left, right) in pixels
#define EM_GETMARGINS 0x00D4

#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002

// ---- Up-down control ----
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UDM_SETRANGE 0x0465  // lParam MAKELONG(upper, lower)
#define UDM_GETRANGE 0x0466
#define UDM_SETPOS 0x0467
// MAKELONG(position, error): error non-zero when the buddy's text is empty, not a number or
// out of range.
#define UDM_GETPOS 0x0468
#define UDM_SETBUDDY 0x0469
#define UDM_GETBUDDY 0x046A
#define UDM_SETRANGE32 0x046F  // wParam lower, lParam upper
#define UDM_GETRANGE32 0x0470
#define UDM_SETPOS32 0x0471  // lParam position (clamped to the range); returns the old one
#define UDM_GETPOS32 0x0472  // lParam BOOL* error (may be null)

// The up-down control is placed at the given position (it does not attach
// itself to its buddy's side). With UDS_SETBUDDYINT it shows its position in
// the buddy's text; UDS_ARROWKEYS lets the Up and Down keys in the buddy step it.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance, HWND buddy,
                         int upper, int lower, int position);

// ---- Push buttons ("BUTTON"; BS_PUSHBUTTON and BN_CLICKED are in user.h) ----
// A click, by mouse, by Space or Return while focused, or by BM_CLICK, sends
// WM_COMMAND (low word the id, high word BN_CLICKED) to the parent.
#define BM_CLICK 0x00F5

// ---- Pop-up menus ----
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

// Shows the menu with its top-left corner at the screen point and waits, in a
// modal loop that keeps dispatching the thread's messages, until an item is
// chosen or the menu is dismissed. The chosen command is posted to `owner` as
// WM_COMMAND (low word the id, high word 0), unless TPM_RETURNCMD asks for it as
// the result. Check marks show as check items. Returns TRUE when a command was
// chosen (or its id with TPM_RETURNCMD), else 0.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
