// Modal dialogs from templates. Dialog units become pixels with fixed base
// units of 8 × 16 pixels, those of the "System" font the program's template
// names (9 points bold): x pixels = units × 8 / 4, y pixels = units × 16 / 8.
// The font the template names is not looked at otherwise.
#include "platform/win32/dialog.h"

#include "platform/win32/dialog_template.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_core.h"
#include "platform/win32/window_stacking.h"

namespace {

// Runs a modal dialog built from a template and hands back the value given to EndDialog.
// DialogBoxParamA keeps a DialogState on its stack, passes it through CreateWindowExA into the
// window's classData, builds the items, disables the owner, sends WM_INITDIALOG and loops until
// the state is marked ended. DefDlgProcA offers messages to the program's dialog procedure first.
// EndDialog marks the end and hides the window; DialogBoxParamA destroys it after the loop.
constexpr int BaseUnitX = 8;
constexpr int BaseUnitY = 16;
constexpr const char* DialogClassName = "#32770";

struct DialogState {
    DLGPROC proc = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

DialogState* StateOf(HWND hwnd)
{
    hwnd = WindowFromHandle(hwnd);
    // classData has another type in other window classes, so the class procedure is checked before
    // the cast.
    return hwnd && hwnd->windowClass && hwnd->windowClass->proc == DefDlgProcA
               ? static_cast<DialogState*>(hwnd->classData)
               : nullptr;
}

int PixelsX(int units)
{
    return units * BaseUnitX / 4;
}
int PixelsY(int units)
{
    return units * BaseUnitY / 8;
}

const DialogTemplate* LoadDialogTemplate(HINSTANCE instance, LPCSTR name)
{
    HRSRC resource = FindResourceA(instance, name, RT_DIALOG);
    // The resource is used in place as a DialogTemplate, so its size must match exactly; nothing
    // is copied.
    if (!resource || SizeofResource(instance, resource) != sizeof(DialogTemplate))
        return nullptr;
    return static_cast<const DialogTemplate*>(LockResource(LoadResource(instance, resource)));
}

// DS_CENTER: centred over the owner, or over the work area without one.
POINT DialogPosition(const DialogTemplate& dialog, HWND owner, int width, int height)
{
    RECT area{};
    if (!owner || !GetWindowRect(owner, &area))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // An owner spanning x 100 to 900 and a dialog 300 wide give left = 100 + (800 - 300) / 2 =
    // 350. Without DS_CENTER the template's position counts from the top-left corner of the same
    // area.
    if (dialog.style & DS_CENTER)
        return POINT{area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2};
    return POINT{area.left + PixelsX(dialog.x), area.top + PixelsY(dialog.y)};
}

HWND FirstTabStop(HWND dialog)
{
    for (HWND child : dialog->children)
        if ((child->style & WS_TABSTOP) && child->enabled)
            return child;
    return nullptr;
}

// The keys that the dialog manager takes for itself.
bool IsDialogKey(HWND dialog, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN))
        return false;
    HWND target = WindowFromHandle(msg.hwnd);
    // Keys typed in the dialog's controls count as well, since their top-level window is the
    // dialog.
    if (!target || TopLevelWindowOf(target) != dialog)
        return false;
    // Enter gives IDOK whichever control has the focus.
    int id = msg.wParam == VK_ESCAPE ? IDCANCEL : IDOK;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return true;
}

}  // namespace

void RegisterDialogClass()
{
    RegisterSystemClass(DialogClassName, DefDlgProcA, nullptr, CS_DBLCLKS);
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = WindowFromHandle(dialog);
    if (!hwnd)
        return 0;
    // The state must be in place before the procedure is looked up below, so that the procedure
    // sees WM_NCCREATE and what follows.
    if (message == WM_NCCREATE)
        hwnd->classData = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    DialogState* state = static_cast<DialogState*>(hwnd->classData);
    INT_PTR handled = state && state->proc ? state->proc(hwnd, message, wParam, lParam) : FALSE;
    if (message == WM_NCDESTROY) {
        // The dialog can go before EndDialog, with its owner: the modal loop ends.
        if (state)
            state->ended = true;
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // For WM_INITDIALOG the procedure's answer is returned even when it is FALSE, because
    // DialogBoxParamA decides the focus by it.
    if (handled || message == WM_INITDIALOG)
        return handled;
    // The dialog procedure may have destroyed the window while it handled the message.
    if (!WindowFromHandle(hwnd))
        return 0;
    switch (message) {
    case WM_CLOSE:
        // Closing is turned into a Cancel command, so the dialog procedure decides whether to call
        // EndDialog.
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam)
{
    EnsureWindowSystem();
    const DialogTemplate* dialog = LoadDialogTemplate(instance, templateName);
    owner = TopLevelWindowOf(WindowFromHandle(owner));
    if (!dialog || !dialogProc)
        return -1;
    int width = PixelsX(dialog->cx);
    int height = PixelsY(dialog->cy);
    POINT position = DialogPosition(*dialog, owner, width, height);
    DialogState state;
    state.proc = dialogProc;
    // WS_VISIBLE is held back so that the dialog appears complete, after its items and
    // WM_INITDIALOG. WS_CHILD is dropped because the dialog is a top-level window.
    HWND hwnd = CreateWindowExA(dialog->exStyle, DialogClassName, dialog->title ? dialog->title : "",
                                dialog->style & ~WS_VISIBLE & ~WS_CHILD, position.x, position.y, width, height, owner,
                                nullptr, instance, &state);
    if (!hwnd)
        return -1;
    for (int i = 0; i < dialog->itemCount; ++i) {
        const DialogItemTemplate& item = dialog->items[i];
        CreateWindowExA(item.exStyle, item.className, item.text ? item.text : "", item.style | WS_CHILD,
                        PixelsX(item.x), PixelsY(item.y), PixelsX(item.cx), PixelsY(item.cy), hwnd, ControlId(item.id),
                        instance, nullptr);
    }
    HWND previousFocus = GetFocus();
    // An owner that was already disabled, say by another dialog, is not enabled again after the
    // loop.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    BeginModalWindow(GTK_WINDOW(hwnd->widget), owner);

    HWND firstTabStop = FirstTabStop(hwnd);
    // TRUE asks for the default focus. The tab stop is looked up again because the handler may
    // have enabled or disabled controls. It may also have ended or destroyed the dialog, and then
    // nothing is focused or shown.
    if (SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam) && !state.ended &&
        IsWindow(hwnd)) {
        if (HWND focus = FirstTabStop(hwnd))
            SetFocus(focus);
    }
    if ((dialog->style & WS_VISIBLE) && !state.ended && IsWindow(hwnd))
        ShowWindow(hwnd, SW_SHOW);

    RunModalLoopWith(state.ended, [hwnd](const MSG& msg) { return IsDialogKey(hwnd, msg); });
    if (IsWindow(hwnd))
        EndModalWindow(GTK_WINDOW(hwnd->widget));
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    // The WM_NCDESTROY this brings clears classData before state goes out of scope.
    DestroyWindow(hwnd);
    if (IsWindow(previousFocus))
        SetFocus(previousFocus);
    else if (IsWindow(owner))
        SetFocus(owner);
    // A dialog destroyed before EndDialog (with its owner) gives 0.
    return state.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* state = StateOf(dialog);
    if (!state)
        return FALSE;
    state->ended = true;
    state->result = result;
    // Gone from the screen at once: the caller may go on working before the
    // modal loop sees the end (the service scan runs inside the Connect command).
    ShowWindow(dialog, SW_HIDE);
    EndModalWindow(GTK_WINDOW(dialog->widget));
    if (HWND owner = dialog->owner) {
        EnableWindow(owner, TRUE);
        SetFocus(owner);
    }
    return TRUE;
}

// Converts in place, and for dialogs alone: {0, 0, 100, 14} becomes {0, 0, 200, 28}.
BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    if (!StateOf(dialog) || !rect)
        return FALSE;
    *rect = RECT{PixelsX(rect->left), PixelsY(rect->top), PixelsX(rect->right), PixelsY(rect->bottom)};
    return TRUE;
}
