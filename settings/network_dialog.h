// The network settings dialog (dialog resource 129): adapter, multicast group
// and port. Opened modally at start-up and from the "Network Settings..."
// command; Connect checks the three values, stores them in the
// NetworkSettings and runs the service scan.
#pragma once

#include "platform/win32/types.h"
#include "state/network_settings.h"

// The controls made at initialisation; the buttons of the template are in
// state/network_settings.h.
constexpr int AdapterListId = 112;
constexpr int PortFieldId = 110;
constexpr int PortSpinnerId = 111;

constexpr BYTE MulticastFirstOctetMin = 224;
constexpr BYTE MulticastFirstOctetMax = 239;

// The four run-time controls of the open dialog; set at each initialisation,
// kept (unused) after the dialog has gone. Its client rectangle, DialogRect,
// is in state/network_settings.h.
extern HWND AdapterList;
extern HWND AddressField;
extern HWND PortField;
extern HWND PortSpinner;

INT_PTR CALLBACK NetworkSettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HRESULT CreateAdapterList(HWND* list, int id, HWND parent, int x, int y, int width, int height);
HRESULT FillAdapterList(HWND list);
HRESULT CreateAddressField(HWND* field, HWND parent, int x, int y, int width, int height);
// address in network byte order (first octet in the lowest-addressed byte).
HRESULT ShowAddress(HWND field, DWORD address);
// S_OK when all four fields hold a value; the address (blank fields 0) is
// stored in network byte order in either case.
HRESULT ReadAddress(HWND field, DWORD* address);
HRESULT IsMulticastFirstOctet(DWORD address);
