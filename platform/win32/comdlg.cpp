/*
 * Answers GetOpenFileNameA with a GTK file chooser and writes the chosen path back into the
 * caller's structure. A hook, when set, answers instead, before the window system is touched.
 * Otherwise the owner is disabled while a modal loop waits for OnResponse to fill a
 * ChooserResponse on the caller's stack; then the path is stored, the chooser destroyed and the
 * owner enabled again.
 */
#include "platform/win32/comdlg.h"

#include "platform/win32/text_internal.h"
#include "platform/win32/window_core.h"
#include "platform/win32/window_stacking.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

std::atomic<OpenFileNameHook> Hook{nullptr};

struct ChooserResponse {
    // The modal loop watches this flag, so OnResponse sets it after the response is in place.
    bool finished = false;
    gint response = GTK_RESPONSE_CANCEL;
};

void OnResponse(GtkDialog*, gint response, ChooserResponse* answer)
{
    answer->response = response;
    answer->finished = true;
}

// Each description and its ";"-separated patterns become a filter.
void AddFilters(GtkFileChooser* chooser, LPCSTR filter, DWORD chosen)
{
    DWORD index = 1;
    for (const char* at = filter; at != nullptr && *at != '\0'; ++index) {
        const char* description = at;
        const char* patterns = description + std::strlen(description) + 1;
        GtkFileFilter* file = gtk_file_filter_new();
        gtk_file_filter_set_name(file, ToolkitText(description).c_str());
        std::string list = patterns;
        // For "*.m3u;*.m3u8" the first pass takes 0 to 5, the second 6 to 12, and start 13 ends
        // the loop. Empty pieces between separators add no pattern.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                gtk_file_filter_add_pattern(file, list.substr(start, end - start).c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, file);
        // A number beyond the last pair selects no filter here.
        if (index == chosen || (chosen == 0 && index == 1))
            gtk_file_chooser_set_filter(chooser, file);
        // Stepping over the patterns' terminator lands on the next description, or on the empty
        // one that ends the list.
        at = patterns + std::strlen(patterns) + 1;
    }
}

// The path into the caller's buffer, with where its name and extension begin.
BOOL StorePath(OPENFILENAMEA* choice, const std::string& path)
{
    // The extra byte is the terminator; a path that does not fit leaves the buffer untouched.
    if (choice->lpstrFile == nullptr || path.size() + 1 > choice->nMaxFile)
        return FALSE;
    std::memcpy(choice->lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    choice->nFileOffset = static_cast<WORD>(name);
    // "/music/list.m3u" gives name 7 and extension 12. A dot in a directory name, or one that
    // starts the file name, counts as no extension.
    choice->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > name ? dot + 1 : 0);
    return TRUE;
}

}  // namespace

void SetOpenFileNameHook(OpenFileNameHook hook)
{
    Hook = hook;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* choice)
{
    if (choice == nullptr)
        return FALSE;
    // The hook is read once into a local, so clearing it meanwhile cannot turn the call into one
    // through null.
    if (OpenFileNameHook hook = Hook)
        return hook(choice);
    EnsureWindowSystem();
    if (!IsUserInterfaceThread())
        return FALSE;
    HWND top = TopLevelWindowOf(WindowFromHandle(choice->hwndOwner));
    GtkWindow* parent = top && top->widget ? GTK_WINDOW(top->widget) : nullptr;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        ToolkitText(choice->lpstrTitle != nullptr ? choice->lpstrTitle : "Open").c_str(), parent,
        GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    AddFilters(GTK_FILE_CHOOSER(chooser), choice->lpstrFilter, choice->nFilterIndex);
    if (choice->lpstrInitialDir != nullptr)
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), choice->lpstrInitialDir);
    BeginModalWindow(GTK_WINDOW(chooser), top);
    ChooserResponse answer;
    g_signal_connect(chooser, "response", G_CALLBACK(OnResponse), &answer);
    // Remembered so that an owner that was already disabled stays so afterwards.
    const bool ownerWasEnabled = top && IsWindowEnabled(top);
    if (ownerWasEnabled)
        EnableWindow(top, FALSE);
    gtk_widget_show_all(chooser);
    gtk_window_present(GTK_WINDOW(chooser));
    RunModalLoop(answer.finished);
    EndModalWindow(GTK_WINDOW(chooser));
    BOOL chosen = FALSE;
    // Any other response, such as closing the window, leaves the result FALSE.
    if (answer.response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = StorePath(choice, path);
            g_free(path);
        }
    }
    gtk_widget_destroy(chooser);
    // The owner may have been destroyed while the modal loop ran.
    if (ownerWasEnabled && IsWindow(top))
        EnableWindow(top, TRUE);
    return chosen;
}
