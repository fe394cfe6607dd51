// The network settings dialog from template 129, run modally as the program
// runs it: initialisation, the adapter list, Default, Cancel, Escape, the
// Connect checks in their order with their messages, owners and focus moves,
// and dragging. The scan that a valid Connect starts is stood in for here (it
// has tests of its own); what the dialog hands it is recorded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/testing/message_box_recorder.h"
#include "platform/testing/window_automation.h"
#include "platform/win32/win32.h"
#include "resources/resources.h"
#include "settings/network_dialog.h"
#include "settings/settings.h"
#include "tests/platform/win32/controls/control_test_support.h"
#include "si/service_scan.h"

namespace {

// Drives the real dialog procedure through its modal loop and checks the controls, the stored
// settings globals, the message boxes and the dialog's result. The fixture's RunDialog queues a
// test's steps, then blocks in DialogBoxParamA; RecordingDialogProc notes the handle the steps
// need and forwards each message to NetworkSettingsDialogProc. Settings and the adapter list must
// be set before RunDialog, because the dialog reads them while it initialises. Handles, scan calls
// and Connect's return value live in globals, since the dialog procedure and the ScanServices
// defined here have no access to the fixture; SetUp resets them for each test.
struct ScanCall {
    HWND dialog;
    bool dialogShown;  // still on the screen when the scan began
};
std::vector<ScanCall> ScanCalls;
HWND Dialog = nullptr;
// Starts at -1, which is neither TRUE nor FALSE, so a Connect command that never reached the
// procedure cannot pass for a handled one.
INT_PTR ConnectResult = -1;

constexpr const char* AddressMessage =
    "Input multicast ip address from this interval:\r\n         (224.0.0.0 - 239.255.255.255)";
constexpr const char* PortMessage = "Input server port number (10 - 65536)";
constexpr const char* AdapterMessage = "Choose the adapter!";

INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Noted before the call is forwarded, so the handle is known even while the dialog is still
    // initialising. It is not cleared when the dialog ends: afterwards it serves only for
    // comparison, or behind an IsWindow check.
    if (message == WM_INITDIALOG)
        Dialog = dialog;
    INT_PTR result = NetworkSettingsDialogProc(dialog, message, wParam, lParam);
    if (message == WM_COMMAND && LOWORD(wParam) == ConnectButtonId)
        ConnectResult = result;
    return result;
}

// The four fields as the user leaves them.
void SetAddressFields(const char* const (&texts)[4])
{
    // Types into the entries inside the address control directly, because IPM_SETADDRESS sets all
    // four fields at once and could not leave a single one blank. Children that are not entries
    // are skipped.
    GList* children = gtk_container_get_children(GTK_CONTAINER(ControlWidget(AddressField)));
    int n = 0;
    for (GList* child = children; child; child = child->next)
        if (GTK_IS_ENTRY(child->data) && n < 4)
            gtk_entry_set_text(GTK_ENTRY(child->data), texts[n++]);
    // GTK hands over the list but not the widgets in it, so only the list is freed.
    g_list_free(children);
}

DWORD Address(int a, int b, int c, int d)
{
    return static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 | static_cast<DWORD>(c) << 16 |
           static_cast<DWORD>(d) << 24;
}

class NetworkDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramResources();
        // The dialog's parent in RunDialog, and the window expected to own the boxes of a refused
        // Connect.
        MainWindow = CreateWindowExA(0, "#32770", "Quovanel", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(MainWindow, nullptr);
        MulticastAddress = Address(235, 10, 10, 10);
        AdapterAddress = Address(127, 0, 0, 1);
        Port = 33033;
        // A fixed list makes the expected texts and addresses independent of the machine's own
        // adapters.
        SetAdapterListForTesting({{"eth0", "192.168.1.20"}, {"wlan0", "10.0.0.5"}});
        ScanCalls.clear();
        Dialog = nullptr;
        ConnectResult = -1;
    }
    void TearDown() override
    {
        UseSystemAdapters();
        DestroyWindow(MainWindow);
        MainWindow = nullptr;
        PumpMessages(10);
    }

    // Opens the dialog; once it is up, runs the steps inside its modal loop,
    // then presses Cancel if it is still open. Returns the dialog's result.
    INT_PTR RunDialog(const std::function<void()>& steps)
    {
        // Has to be queued before DialogBoxParamA, which does not return until the dialog ends.
        // The steps then run from inside its message loop, and capturing them by reference holds
        // because this frame waits there.
        RunLater(50, [&] {
            steps();
            // A Connect that was accepted has already ended the dialog, so Cancel is pressed only
            // on one still showing. Without it a dialog left open would keep the modal loop, and
            // the test, waiting for ever.
            if (IsWindow(Dialog) && IsWindowVisible(Dialog))
                Press(CancelButtonId);
        });
        return DialogBoxParamA(AppInstance, "#129", MainWindow, RecordingDialogProc, 0);
    }
    void Press(int button)
    {
        SendMessageA(GetDlgItem(Dialog, button), BM_CLICK, 0, 0);
        PumpMessages(10);
    }
    std::vector<std::string> AdapterTexts()
    {
        std::vector<std::string> texts;
        LRESULT count = SendMessageA(AdapterList, CB_GETCOUNT, 0, 0);
        for (LRESULT n = 0; n < count; ++n) {
            char text[160] = {};
            SendMessageA(AdapterList, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    // An empty string stands for no selection.
    std::string SelectedAdapter()
    {
        LRESULT selection = SendMessageA(AdapterList, CB_GETCURSEL, 0, 0);
        if (selection == CB_ERR)
            return "";
        char text[160] = {};
        SendMessageA(AdapterList, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // CB_FINDSTRING with -1 searches from the top for an item that begins with the text. If none
    // does, it returns CB_ERR, and passing that on to CB_SETCURSEL clears the selection.
    void SelectAdapter(const char* text)
    {
        LRESULT index =
            SendMessageA(AdapterList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        SendMessageA(AdapterList, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    // Returns the address with its first octet in the highest byte, to be compared with
    // MAKEIPADDRESS. `filled` receives the number of fields that are not blank, which tells a
    // blank control from 0.0.0.0.
    DWORD FieldAddress(LRESULT* filled = nullptr)
    {
        DWORD address = 0;
        LRESULT count = SendMessageA(AddressField, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        if (filled)
            *filled = count;
        return address;
    }
    std::string PortText()
    {
        char text[32] = {};
        GetWindowTextA(PortField, text, sizeof text);
        return text;
    }

    // GoogleTest builds a new fixture for each test, so the record starts empty; a test that opens
    // several dialogs has to clear it itself.
    MessageBoxRecorder boxes;
};

TEST_F(NetworkDialogTest, InitialisationShowsTheSettingsAndNeverPreselectsLocalhost)
{
    RunDialog([&] {
        EXPECT_EQ(GetDlgItem(Dialog, AdapterListId), AdapterList);
        EXPECT_EQ(GetDlgItem(Dialog, PortFieldId), PortField);
        EXPECT_EQ(GetDlgItem(Dialog, PortSpinnerId), PortSpinner);
        EXPECT_EQ(AdapterTexts(), (std::vector<std::string>{"eth0", "localhost", "wlan0"}));
        EXPECT_EQ(SelectedAdapter(), "");
        LRESULT filled = 0;
        EXPECT_EQ(FieldAddress(&filled), MAKEIPADDRESS(235, 10, 10, 10));
        EXPECT_EQ(filled, 4);
        EXPECT_EQ(PortText(), "33033");
        RECT client;
        GetClientRect(Dialog, &client);
        EXPECT_EQ(DialogRect.right, client.right);
        EXPECT_EQ(DialogRect.bottom, client.bottom);
        RECT field;
        GetWindowRect(AddressField, &field);
        POINT origin{field.left, field.top};
        ScreenToClient(Dialog, &origin);
        EXPECT_EQ(origin.x, 34);
        EXPECT_EQ(origin.y, 110);
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NetworkDialogTest, ZeroSettingsLeaveTheAddressBlank)
{
    MulticastAddress = 0;
    Port = 0;
    RunDialog([&] {
        LRESULT filled = -1;
        EXPECT_EQ(FieldAddress(&filled), 0u);
        EXPECT_EQ(filled, 0);
        EXPECT_EQ(PortText(), "0");
    });
}

// The skipped cards count towards the ten: twelve adapters less the last two and the two "Tech"
// cards leave eight, and localhost makes nine rows. The prefix is case-sensitive, so "tech lower
// case" stays. "a first" and "z last match" both have the stored address and the later one wins;
// "g eleventh" has it too but is never reached.
TEST_F(NetworkDialogTest, AdapterListSkipsTechCardsExaminesTenAndSelectsTheLastMatch)
{
    AdapterAddress = Address(10, 0, 0, 7);
    std::vector<AdapterForTesting> adapters = {
        {"TechniSat DVB-PC TV Star PCI", "10.0.0.7"},
        {"Tech card", "10.0.0.7"},
        {"tech lower case", "10.0.0.3"},
        {"a first", "10.0.0.7"},
        {"b second", "10.0.0.4"},
        {"z last match", "10.0.0.7"},
        {"c", "10.0.0.8"},
        {"d", "10.0.0.9"},
        {"e", "10.0.0.10"},
        {"f tenth", "10.0.0.11"},
        {"g eleventh", "10.0.0.7"},
        {"h twelfth", "10.0.0.12"},
    };
    SetAdapterListForTesting(adapters);
    RunDialog([&] {
        EXPECT_EQ(AdapterTexts(), (std::vector<std::string>{"a first", "b second", "c", "d", "e", "f tenth",
                                                            "localhost", "tech lower case", "z last match"}));
        EXPECT_EQ(SelectedAdapter(), "z last match");
        LRESULT selection = SendMessageA(AdapterList, CB_GETCURSEL, 0, 0);
        // Each row carries its address as item data, in the byte order of the settings globals.
        EXPECT_EQ(static_cast<DWORD>(SendMessageA(AdapterList, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0)),
                  Address(10, 0, 0, 7));
        LRESULT localhost =
            SendMessageA(AdapterList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("localhost"));
        EXPECT_EQ(static_cast<DWORD>(SendMessageA(AdapterList, CB_GETITEMDATA, static_cast<WPARAM>(localhost), 0)),
                  Address(127, 0, 0, 1));
    });
}

TEST_F(NetworkDialogTest, AFailedAdapterQueryLeavesLocalhostAlone)
{
    // The list is supplied along with the error code, so this shows that entries of a failed query
    // are not used.
    SetAdapterListForTesting({{"eth0", "10.1.1.1"}}, ERROR_INVALID_PARAMETER);
    RunDialog([&] { EXPECT_EQ(AdapterTexts(), std::vector<std::string>{"localhost"}); });
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NetworkDialogTest, DefaultPutsTheDefaultsIntoControlsAndSettings)
{
    MulticastAddress = Address(239, 1, 2, 3);
    AdapterAddress = Address(192, 168, 1, 20);
    Port = 1234;
    RunDialog([&] {
        EXPECT_EQ(SelectedAdapter(), "eth0");
        Press(DefaultButtonId);
        EXPECT_EQ(SelectedAdapter(), "localhost");
        EXPECT_EQ(FieldAddress(), MAKEIPADDRESS(235, 10, 10, 10));
        EXPECT_EQ(PortText(), "33033");
        EXPECT_TRUE(IsWindowVisible(Dialog));
    });
    // RunDialog ended the dialog with Cancel, so these values show that Default stores at once and
    // that Cancel does not take it back.
    EXPECT_EQ(AdapterAddress, Address(127, 0, 0, 1));
    EXPECT_EQ(MulticastAddress, Address(235, 10, 10, 10));
    EXPECT_EQ(Port, 33033u);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NetworkDialogTest, DefaultWithoutLocalhostChangesNothing)
{
    Port = 1234;
    RunDialog([&] {
        LRESULT localhost =
            SendMessageA(AdapterList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("localhost"));
        // Default depends on finding the localhost row, so removing it is what makes Default
        // refuse.
        SendMessageA(AdapterList, CB_DELETESTRING, static_cast<WPARAM>(localhost), 0);
        Press(DefaultButtonId);
        EXPECT_EQ(PortText(), "1234");
    });
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot set default network settings");
    EXPECT_EQ(boxes.boxes()[0].caption, "Attention!");
    // This box belongs to the dialog itself, unlike those of a refused Connect, which belong to
    // the main window.
    EXPECT_EQ(boxes.boxes()[0].owner, Dialog);
    EXPECT_EQ(Port, 1234u);
}

TEST_F(NetworkDialogTest, CancelEndsWith1009AndEscapeDoesNotClose)
{
    bool openAfterEscape = false;
    INT_PTR result = RunDialog([&] {
        SetFocus(PortField);
        // A dialog manager usually turns Escape into an IDCANCEL command; this dialog has to stay
        // open despite it.
        PressKey(Dialog, VK_ESCAPE, 0, 0x1B);
        PumpMessages(50);
        openAfterEscape = IsWindowVisible(Dialog);
        Press(CancelButtonId);
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(result, CancelButtonId);
    EXPECT_TRUE(ScanCalls.empty());
}

// One Connect attempt: the adapter chosen (or none), the four address fields,
// the port text; what is stored, said, focused and whether the dialog ends.
struct ConnectCase {
    const char* name;
    const char* adapter;  // null: nothing selected
    const char* fields[4];
    const char* port;
    const char* message;  // null: accepted
    int focus;            // control id that has the focus after a refusal, 0: unchanged
    DWORD storedAddress;  // MulticastAddress afterwards
    DWORD storedPort;     // Port afterwards: a refused port leaves the one before
};

// The stored columns show how far Connect got. Without an adapter nothing is stored; a refused
// address is stored all the same, but the port stays 4321; a refused port leaves the address
// stored and the old port in place. A blank field reads as 0 and is refused even where the result
// would be a group, as with 235.10.10.0. Ports 10 and 65535 are accepted, 9 and 65536 are not.
const ConnectCase ConnectCases[] = {
    {"lowest group", "eth0", {"224", "0", "0", "0"}, "33033", nullptr, 0, Address(224, 0, 0, 0), 33033},
    {"highest group", "eth0", {"239", "255", "255", "255"}, "10", nullptr, 0, Address(239, 255, 255, 255), 10},
    {"highest port", "localhost", {"235", "10", "10", "10"}, "65535", nullptr, 0, Address(235, 10, 10, 10), 65535},
    {"no adapter",
     nullptr,
     {"235", "10", "10", "10"},
     "33033",
     AdapterMessage,
     AdapterListId,
     Address(1, 2, 3, 4),
     4321},
    {"below the groups",
     "eth0",
     {"223", "255", "255", "255"},
     "33033",
     AddressMessage,
     0,
     Address(223, 255, 255, 255),
     4321},
    {"above the groups", "eth0", {"240", "0", "0", "0"}, "33033", AddressMessage, 0, Address(240, 0, 0, 0), 4321},
    {"address 0", "eth0", {"0", "0", "0", "0"}, "33033", AddressMessage, 0, 0, 4321},
    {"blank first field", "eth0", {"", "10", "10", "10"}, "33033", AddressMessage, 0, Address(0, 10, 10, 10), 4321},
    {"blank last field", "eth0", {"235", "10", "10", ""}, "33033", AddressMessage, 0, Address(235, 10, 10, 0), 4321},
    {"port 9", "eth0", {"235", "10", "10", "10"}, "9", PortMessage, PortFieldId, Address(235, 10, 10, 10), 4321},
    {"port 65536",
     "eth0",
     {"235", "10", "10", "10"},
     "65536",
     PortMessage,
     PortFieldId,
     Address(235, 10, 10, 10),
     4321},
    {"empty port", "eth0", {"235", "10", "10", "10"}, "", PortMessage, PortFieldId, Address(235, 10, 10, 10), 4321},
    {"port not a number",
     "eth0",
     {"235", "10", "10", "10"},
     "12x",
     PortMessage,
     PortFieldId,
     Address(235, 10, 10, 10),
     4321},
};

TEST_F(NetworkDialogTest, ConnectChecksAdapterGroupAndPortInTurn)
{
    for (const ConnectCase& c : ConnectCases) {
        SCOPED_TRACE(c.name);
        MulticastAddress = Address(1, 2, 3, 4);
        AdapterAddress = Address(9, 9, 9, 9);
        Port = 4321;
        ScanCalls.clear();
        boxes.clear();
        HWND focusBefore = nullptr;
        HWND focusAfter = nullptr;
        bool droppedDown = false;
        INT_PTR result = RunDialog([&] {
            if (c.adapter)
                SelectAdapter(c.adapter);
            SetAddressFields(c.fields);
            SetWindowTextA(PortField, c.port);
            SetFocus(AddressField);
            // Read back instead of assumed, since the control may pass the focus on to one of its
            // fields.
            focusBefore = GetFocus();
            Press(ConnectButtonId);
            focusAfter = GetFocus();
            // Read before the list is closed again, and closed so that no open drop-down is left
            // when RunDialog presses Cancel.
            droppedDown = SendMessageA(AdapterList, CB_GETDROPPEDSTATE, 0, 0) != 0;
            SendMessageA(AdapterList, CB_SHOWDROPDOWN, FALSE, 0);
        });
        if (!c.message) {
            EXPECT_EQ(result, ConnectButtonId);
            ASSERT_EQ(ScanCalls.size(), 1u);
            EXPECT_EQ(ScanCalls[0].dialog, Dialog);
            // The dialog must already be hidden when the scan starts, though its handle is still
            // the one passed.
            EXPECT_FALSE(ScanCalls[0].dialogShown);
            EXPECT_EQ(ConnectResult, TRUE);
            EXPECT_TRUE(boxes.boxes().empty());
        } else {
            // The refusal left the dialog open, so this result comes from the Cancel that
            // RunDialog pressed afterwards.
            EXPECT_EQ(result, CancelButtonId);
            EXPECT_TRUE(ScanCalls.empty());
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.message);
            EXPECT_EQ(boxes.boxes()[0].caption, "Attention!");
            EXPECT_EQ(boxes.boxes()[0].owner, MainWindow);
            if (c.focus == 0)
                EXPECT_EQ(focusAfter, focusBefore);
            else
                EXPECT_EQ(focusAfter, c.focus == AdapterListId ? AdapterList : PortField);
            // Only the missing adapter opens the drop-down list, to prompt for a choice.
            EXPECT_EQ(droppedDown, c.focus == AdapterListId);
        }
        // Values read before a refusal stay stored.
        if (c.adapter)
            EXPECT_EQ(AdapterAddress,
                      std::string(c.adapter) == "eth0" ? Address(192, 168, 1, 20) : Address(127, 0, 0, 1));
        else
            EXPECT_EQ(AdapterAddress, Address(9, 9, 9, 9));
        EXPECT_EQ(MulticastAddress, c.storedAddress);
        EXPECT_EQ(Port, c.storedPort);
    }
}

// The pointer goes from (150, 15) to (190, 45) with the left button held, so the window has to
// move by 40 and 30 pixels.
TEST_F(NetworkDialogTest, DraggingTheBackgroundMovesTheDialog)
{
    RunDialog([&] {
        RECT before;
        GetWindowRect(Dialog, &before);
        PressMouseButton(Dialog, 150, 15, 1, true);
        PumpMessages(20);
        MovePointer(Dialog, 190, 45, MK_LBUTTON);
        PumpMessages(50);
        PressMouseButton(Dialog, 190, 45, 1, false);
        PumpMessages(20);
        RECT after;
        GetWindowRect(Dialog, &after);
        EXPECT_EQ(after.left - before.left, 40);
        EXPECT_EQ(after.top - before.top, 30);
    });
}

}  // namespace

// The scan that a valid Connect runs, standing in for the real one.
BOOL ScanServices(HWND dialog)
{
    // Visibility is sampled during the call, because by the time the test looks the dialog has
    // ended and the order of hiding and scanning could no longer be seen.
    ScanCalls.push_back({dialog, IsWindowVisible(dialog) != FALSE});
    return TRUE;
}
