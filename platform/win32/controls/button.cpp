// "Button" push buttons over GtkButton. A click, by mouse, by Space or Return
// while focused, or by BM_CLICK, sends WM_COMMAND with BN_CLICKED to the
// parent. Other button styles (check boxes, radio buttons) are not offered.
#include "platform/win32/controls/controls.h"
#include "platform/win32/text_internal.h"

namespace {

GtkButton* ButtonOf(HWND hwnd)
{
    return static_cast<GtkButton*>(hwnd->classData);
}

void OnClicked(GtkButton*, gpointer data)
{
    NotifyParentCommand(static_cast<HWND>(data), BN_CLICKED);
}

GtkWidget* CreateButtonWidget(HWND hwnd, const CREATESTRUCTA*)
{
    GtkWidget* button = gtk_button_new_with_label(ToolkitText(hwnd->text.c_str()).c_str());
    hwnd->classData = button;
    SetWidgetCss(button, "button { min-height: 0; min-width: 0; padding: 0 4px; font-weight: bold; }");
    g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), hwnd);
    gtk_widget_show(button);
    return button;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    GtkButton* button = ButtonOf(hwnd);
    if (!button)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case BM_CLICK:
        gtk_button_clicked(button);
        return 0;
    case WM_SETTEXT: {
        LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        gtk_button_set_label(button, ToolkitText(hwnd->text.c_str()).c_str());
        return result;
    }
    case WM_SETFOCUS:
        if (!gtk_widget_has_focus(GTK_WIDGET(button)))
            gtk_widget_grab_focus(GTK_WIDGET(button));
        return 0;
    case WM_NCDESTROY:
        // The widget itself goes with the window.
        hwnd->classData = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterButtonClass()
{
    RegisterSystemClass(WC_BUTTONA, ButtonProc, CreateButtonWidget);
}
