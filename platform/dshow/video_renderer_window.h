// The video renderer's window (platform/dshow/video_renderer.cpp): its
// window class, whose procedure the program may subclass, and the handlers of
// its picture area, each given the renderer's picture store.
#pragma once

#include "platform/dshow/video_renderer_pictures.h"

// The window's user data: what answers the window's messages of this platform.
struct RendererPanels {
    StreamOverlay* overlay;
    AlarmFrame* frame;
};

void RegisterRendererWindowClass();

// Connects a handler of `widget` that is given the picture store.
void ConnectStore(GtkWidget* widget, const std::shared_ptr<PictureStore>& store, const char* signal, GCallback handler,
                  GConnectFlags flags = {});

// The picture area's handlers, for ConnectStore.
gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data);
void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data);
void OnRealize(GtkWidget* area, gpointer data);
void OnUnrealize(GtkWidget*, gpointer data);
gboolean OnTopLevelMapping(GtkWidget*, GdkEvent* event, gpointer data);
