// InitCommonControlsEx and what the control classes share.
#include "platform/win32/commctrl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/win32/controls/controls.h"

void RegisterCommonControlClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterTreeViewClass();
        RegisterComboBoxClass();
        RegisterIpAddressClass();
        RegisterEditClass();
        RegisterUpDownClass();
        RegisterButtonClass();
    });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    RegisterCommonControlClasses();
    return TRUE;
}

void NotifyParentCommand(HWND control, WORD code)
{
    // The send returns after the parent has handled it. For id 5 and CBN_SELCHANGE (1), wParam is
    // 0x00010005. A control without a parent sends nothing.
    if (control->parent)
        SendMessageA(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

void SetWidgetCss(GtkWidget* widget, const std::string& css)
{
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    auto* previous = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(widget), "quovanel-css"));
    // Without this the old sheet would stay in force beside the new one.
    if (previous)
        gtk_style_context_remove_provider(context, previous);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The widget's data takes over the reference from gtk_css_provider_new, while the style
    // context holds its own. Storing under the same key releases the previous provider.
    g_object_set_data_full(G_OBJECT(widget), "quovanel-css", provider, g_object_unref);
}

std::string CssColour(COLORREF colour)
{
    // Room for the hash sign, six digits and the closing zero; 0x00332211 gives #112233.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

bool ParseDecimal(const std::string& text, long long* value)
{
    if (text.empty())
        return false;
    std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size())
        return false;
    // strtoll alone would skip leading spaces and stop at a stray character, so everything after
    // the sign is checked first.
    for (std::size_t n = start; n < text.size(); ++n)
        if (text[n] < '0' || text[n] > '9')
            return false;
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would look like a
    // failure.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

GtkWidget* FocusWidgetOf(HWND hwnd)
{
    GtkWidget* widget = hwnd->content ? hwnd->content : hwnd->widget;
    if (!widget)
        return nullptr;
    // The inner widget is looked up on the content widget when there is one, not on the outer
    // widget.
    auto* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "quovanel-focus-widget"));
    return inner ? inner : widget;
}
