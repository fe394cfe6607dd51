/*
 * Runs the dialog in which the user picks a network adapter, a multicast group and a port. Opening
 * it creates the controls and fills them from AdapterAddress, MulticastAddress and Port; Default
 * and Connect write those three back, and an accepted Connect closes the dialog and starts the
 * service scan. Each adapter's address travels as the item data of its list entry, so Connect
 * needs no second query. Addresses are kept in network byte order and reversed only on the way to
 * and from the address control.
 */
#include "settings/network_dialog.h"

#include <cstring>
#include <new>

#include "painting/painting.h"
#include "platform/win32/win32.h"
#include "settings/settings.h"
#include "si/service_scan.h"
#include "state/shell.h"

HWND AdapterList = nullptr;
HWND AddressField = nullptr;
HWND PortField = nullptr;
HWND PortSpinner = nullptr;

namespace {

constexpr DWORD AdapterListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT;  // 0x50210103
constexpr DWORD AddressFieldStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;             // 0x50010000
constexpr DWORD PortFieldStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER;    // 0x50012000
// Without UDS_NOTHOUSANDS the spinner would write a port such as 33033 into its buddy field with a
// thousands separator.
constexpr DWORD PortSpinnerStyle =
    WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;  // 0x500000A2

constexpr int MaxExaminedAdapters = 10;
constexpr const char* SkippedAdapterDescription = "TechniSat DVB-PC TV Star PCI";
constexpr std::size_t SkippedPrefixLength = 4;

constexpr DWORD LowestPort = 10;
constexpr DWORD HighestPort = 65535;
constexpr const char* DefaultAdapterText = "localhost";
constexpr const char* DefaultMulticastText = "235.10.10.10";
constexpr const char* LocalhostText = "127.0.0.1";
constexpr DWORD DefaultPort = 33033;

constexpr const char* AttentionCaption = "Attention!";

// Reverses the byte order: network order <-> first octet most significant.
DWORD ReverseBytes(DWORD value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

void InitialiseDialog(HWND dialog)
{
    GetClientRect(dialog, &DialogRect);
    // For a drop-down list the height of 200 includes the opened list, not just the closed field.
    CreateAdapterList(&AdapterList, AdapterListId, dialog, 34, 50, 238, 200);
    FillAdapterList(AdapterList);
    CreateAddressField(&AddressField, dialog, 34, 110, 238, 25);
    ShowAddress(AddressField, MulticastAddress);
    PortField = CreateWindowExA(0, "EDIT", nullptr, PortFieldStyle, 34, 170, 60, 20, dialog, ControlId(PortFieldId),
                                AppInstance, nullptr);
    SendMessageA(PortField, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(5, 0));
    PortSpinner = CreateUpDownControl(PortSpinnerStyle, 94, 170, 25, 22, dialog, PortSpinnerId, AppInstance, PortField,
                                      32000, 10, 25555);
    // Replaces the range of 10 to 32000 given at creation, so that ports up to 65535 fit; the
    // position follows after it, to be judged against the new range.
    SendMessageA(PortSpinner, UDM_SETRANGE32, LowestPort, HighestPort);
    SendMessageA(PortSpinner, UDM_SETPOS32, 0, static_cast<LPARAM>(static_cast<int>(Port)));
}

void SetDefaults(HWND dialog)
{
    // The list is sorted, so the entry's index is not fixed and has to be searched for; -1 starts
    // the search at the top.
    LRESULT localhost =
        SendMessageA(AdapterList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(DefaultAdapterText));
    // Tested before anything is stored, so that a missing entry leaves all three settings as they
    // were.
    if (localhost == CB_ERR) {
        MessageBoxA(dialog, "Cannot set default network settings", AttentionCaption, MB_OK);
        return;
    }
    SendMessageA(AdapterList, CB_SETCURSEL, static_cast<WPARAM>(localhost), 0);
    AdapterAddress = inet_addr(LocalhostText);
    MulticastAddress = inet_addr(DefaultMulticastText);
    ShowAddress(AddressField, MulticastAddress);
    Port = DefaultPort;
    SendMessageA(PortSpinner, UDM_SETPOS32, 0, static_cast<LPARAM>(Port));
}

// The adapter and the group are stored the moment they have been read, before
// their own test; a refusal undoes nothing. The port is stored only once it
// has passed: a refused one carries the up-down control's error flag in its
// high half, which the settings file would keep for the next start.
INT_PTR Connect(HWND dialog)
{
    LRESULT selection = SendMessageA(AdapterList, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR) {
        MessageBoxA(MainWindow, "Choose the adapter!", AttentionCaption, MB_OK);
        SendMessageA(AdapterList, CB_SHOWDROPDOWN, TRUE, 0);
        SetFocus(AdapterList);
        return FALSE;
    }
    AdapterAddress = static_cast<DWORD>(SendMessageA(AdapterList, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));

    HRESULT complete = ReadAddress(AddressField, &MulticastAddress);
    // The group must have all four fields filled, must not be zero and must start with an octet in
    // the multicast range.
    if (complete != S_OK || MulticastAddress == 0 || IsMulticastFirstOctet(MulticastAddress) != S_OK) {
        MessageBoxA(MainWindow,
                    "Input multicast ip address from this interval:\r\n         (224.0.0.0 - 239.255.255.255)",
                    AttentionCaption, MB_OK);
        return FALSE;
    }

    // The position is in the low 16 bits. With the error flag in the high half the value is at
    // least 65536 and fails the upper test.
    const DWORD port = static_cast<DWORD>(SendMessageA(PortSpinner, UDM_GETPOS, 0, 0));
    if (port < LowestPort || port > HighestPort) {
        MessageBoxA(MainWindow, "Input server port number (10 - 65536)", AttentionCaption, MB_OK);
        SetFocus(PortField);
        return FALSE;
    }
    Port = port;

    // EndDialog only marks the dialog for closing; the window lives until the dialog procedure
    // returns, so its handle can still be passed to the scan.
    EndDialog(dialog, ConnectButtonId);
    return ScanServices(dialog);
}

}  // namespace

// Fails only on missing arguments. If the window itself cannot be created, *list becomes null,
// which FillAdapterList refuses.
HRESULT CreateAdapterList(HWND* list, int id, HWND parent, int x, int y, int width, int height)
{
    if (list == nullptr || parent == nullptr)
        return E_FAIL;
    *list = CreateWindowExA(0, "COMBOBOX", "", AdapterListStyle, x, y, width, height, parent, ControlId(id),
                            AppInstance, nullptr);
    return S_OK;
}

HRESULT FillAdapterList(HWND list)
{
    if (list == nullptr)
        return E_FAIL;
    // Added before the adapters are queried, so the entry SetDefaults looks for is there even when
    // that query fails.
    LRESULT localhost = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DefaultAdapterText));
    SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(localhost), static_cast<LPARAM>(inet_addr(LocalhostText)));

    ULONG size = 0;
    // With no buffer this call only reports the size needed for the second one.
    GetAdaptersInfo(nullptr, &size);
    auto* adapters = static_cast<IP_ADAPTER_INFO*>(::operator new(size, std::nothrow));
    if (adapters == nullptr)
        return E_FAIL;
    if (GetAdaptersInfo(adapters, &size) != ERROR_SUCCESS) {
        ::operator delete(adapters);
        return E_FAIL;
    }
    int examined = 0;
    // Skipped adapters count towards the ten as well, because continue still runs the increment.
    for (IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr && examined < MaxExaminedAdapters;
         adapter = adapter->Next, ++examined) {
        // Only the first four characters, "Tech", are compared, so every adapter whose description
        // starts with them is left out.
        if (std::strncmp(adapter->Description, SkippedAdapterDescription, SkippedPrefixLength) == 0)
            continue;
        DWORD address = inet_addr(adapter->IpAddressList.IpAddress.String);
        LRESULT item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(adapter->Description));
        // The index returned by the insertion is used at once, since a later insertion into the
        // sorted list can shift it.
        SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(address));
        // If no adapter has the stored address, nothing is selected here.
        if (address == AdapterAddress)
            SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
    ::operator delete(adapters);
    return S_OK;
}

HRESULT CreateAddressField(HWND* field, HWND parent, int x, int y, int width, int height)
{
    // Without a place for the handle there is nothing to create it for.
    if (field == nullptr)
        return E_FAIL;
    // The address control's class has to be registered before the window is created, or the
    // creation fails.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&init);
    *field = CreateWindowExA(0, "SysIPAddress32", nullptr, AddressFieldStyle, x, y, width, height, parent, nullptr,
                             AppInstance, nullptr);
    return S_OK;
}

HRESULT ShowAddress(HWND field, DWORD address)
{
    // A zero address counts as none: the field is left as it is.
    if (field == nullptr || address == 0)
        return E_FAIL;
    SendMessageA(field, IPM_SETADDRESS, 0, static_cast<LPARAM>(ReverseBytes(address)));
    return S_OK;
}

HRESULT ReadAddress(HWND field, DWORD* address)
{
    DWORD value = 0;
    // The control returns the number of fields that are not blank, so anything below 4 is an
    // incomplete address. *address is written in that case too.
    LRESULT filled = SendMessageA(field, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
    *address = ReverseBytes(value);
    return filled == 4 ? S_OK : E_FAIL;
}

HRESULT IsMulticastFirstOctet(DWORD address)
{
    // In network order the first octet is the lowest byte: 235 for 235.10.10.10.
    const BYTE firstOctet = static_cast<BYTE>(address & 0xFF);
    return firstOctet >= MulticastFirstOctetMin && firstOctet <= MulticastFirstOctetMax ? S_OK : E_FAIL;
}

INT_PTR CALLBACK NetworkSettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitialiseDialog(dialog);
        // TRUE lets the system give the focus to the first control that can take it.
        return TRUE;
    case WM_PAINT:
        return PaintNetworkSettingsDialog(dialog);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ConnectButtonId:
            return Connect(dialog);
        case DefaultButtonId:
            SetDefaults(dialog);
            return FALSE;
        case CancelButtonId:
            EndDialog(dialog, CancelButtonId);
            return FALSE;
        default:
            return FALSE;
        }
    case WM_LBUTTONDOWN:
        // Passing the click on as a press on the caption lets the user drag the dialog by its
        // client area.
        SendMessageA(dialog, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return FALSE;
    default:
        return FALSE;
    }
}
