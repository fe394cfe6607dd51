// MessageBoxA as a modal GtkMessageDialog with the single button OK. While it
// is open the thread's messages keep being dispatched, as in Windows' modal
// loop, and its owner takes no input.
#include "platform/win32/msgbox.h"

#include "platform/win32/window_core.h"
#include "platform/win32/window_stacking.h"
#include "platform/win32/text_internal.h"

#include <atomic>
#include <string>

namespace {

std::atomic<MessageBoxHook> Hook{nullptr};

GtkMessageType MessageTypeOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

// "\r\n" line breaks become "\n".
std::string GtkText(const char* text)
{
    std::string result;
    for (const char* p = text ? text : ""; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n'))
            result += *p;
    return result;
}

void OnFinished(bool* finished)
{
    *finished = true;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook = hook;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (MessageBoxHook hook = Hook)
        return hook(owner, text, caption, type);
    EnsureWindowSystem();
    if (!IsUserInterfaceThread())
        return 0;
    HWND top = TopLevelWindowOf(WindowFromHandle(owner));
    GtkWindow* parent = top && top->widget ? GTK_WINDOW(top->widget) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, MessageTypeOf(type), GTK_BUTTONS_OK,
                                            "%s", ToolkitText(GtkText(text).c_str()).c_str());
    // The caption in a title bar of the box's own, so that it shows also where
    // no window manager draws title bars.
    GtkWidget* titleBar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(titleBar), ToolkitText(caption ? caption : "Error").c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(titleBar), FALSE);
    gtk_window_set_titlebar(GTK_WINDOW(box), titleBar);
    gtk_window_set_title(GTK_WINDOW(box), ToolkitText(caption ? caption : "Error").c_str());
    gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    BeginModalWindow(GTK_WINDOW(box), top);
    g_object_ref(box);  // it may go with its owner while it is open
    bool finished = false;
    g_signal_connect_swapped(box, "response", G_CALLBACK(OnFinished), &finished);
    g_signal_connect_swapped(box, "destroy", G_CALLBACK(OnFinished), &finished);
    bool ownerWasEnabled = top && IsWindowEnabled(top);
    if (ownerWasEnabled)
        EnableWindow(top, FALSE);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));

    RunModalLoop(finished);
    EndModalWindow(GTK_WINDOW(box));
    g_signal_handlers_disconnect_matched(box, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &finished);
    gtk_widget_destroy(box);
    g_object_unref(box);
    if (ownerWasEnabled && IsWindow(top))
        EnableWindow(top, TRUE);
    return IDOK;
}
