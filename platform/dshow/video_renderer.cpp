// The video renderer: decoded pictures into a top-level window of the layer
// titled "ActiveMovie Window".
//   queue (leaky) ! videoconvert ! gtksink
// The window is created when the input pin is connected, shown when the graph
// runs and destroyed with the renderer (the graph's end). Its procedure hides
// the window on WM_CLOSE and leaves WM_MOVE, WM_LBUTTONDBLCLK and WM_MOUSEWHEEL
// to DefWindowProcA, so that the program may subclass it. gtksink keeps the
// picture's aspect ratio (its pixel aspect ratio included) inside the window.
// Everything GTK happens on the user-interface thread: connecting, running
// and releasing a graph are done there.
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/media_classes.h"
#include "platform/win32/window_internal.h"

namespace {

LRESULT CALLBACK RendererWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window's content is the sink's widget, passed as the creation parameter.
GtkWidget* RendererWidget(HWND, const CREATESTRUCTA* create)
{
    return static_cast<GtkWidget*>(create->lpCreateParams);
}

void RegisterRendererWindowClass()
{
    static bool registered = false;
    if (!registered) {
        RegisterSystemClass(VideoRendererWindowClass, RendererWindowProcedure, RendererWidget, CS_DBLCLKS);
        registered = true;
    }
}

class VideoRenderer final : public MediaFilter {
public:
    VideoRenderer() : MediaFilter("video-renderer") {}

    bool Build()
    {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        sink_ = gst_element_factory_make("gtksink", nullptr);
        GstElement* all[] = {queue, convert, sink_};
        for (GstElement* element : all)
            if (element == nullptr) {
                for (GstElement* made : all)
                    if (made != nullptr)
                        gst_object_unref(gst_object_ref_sink(made));
                sink_ = nullptr;
                return false;
            }
        // A late picture is shown rather than dropped: the stream is live.
        g_object_set(queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64{0}, "leaky", 2,
                     nullptr);
        g_object_set(sink_, "sync", FALSE, "qos", FALSE, "force-aspect-ratio", TRUE, nullptr);
        for (GstElement* element : all)
            AddElement(element);
        if (!gst_element_link_many(queue, convert, sink_, nullptr))
            return false;
        GstPad* target = gst_element_get_static_pad(queue, "sink");
        auto* input = AddPin(std::make_unique<MediaPin>(this, L"Input", PINDIR_INPUT, target));
        gst_object_unref(target);
        input->AcceptMediaType({MEDIATYPE_Video, MEDIASUBTYPE_I420, GUID_NULL});
        return true;
    }

private:
    ~VideoRenderer() override
    {
        gst_element_set_state(Bin(), GST_STATE_NULL);
        if (window_ != nullptr && IsWindow(window_))
            DestroyWindow(window_);
    }

    void OnPinConnected(MediaPin*, const AM_MEDIA_TYPE&) override
    {
        if (window_ != nullptr)
            return;
        RegisterRendererWindowClass();
        GtkWidget* widget = nullptr;
        g_object_get(sink_, "widget", &widget, nullptr);
        window_ = CreateWindowExA(0, VideoRendererWindowClass, VideoRendererWindowTitle, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 720, 576, nullptr, nullptr, nullptr, widget);
        if (widget != nullptr)
            g_object_unref(widget);
    }

    void OnRun() override
    {
        if (window_ != nullptr && IsWindow(window_) && !IsWindowVisible(window_))
            ShowWindow(window_, SW_SHOWNORMAL);
    }

    GstElement* sink_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace

HRESULT CreateVideoRenderer(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto* renderer = new VideoRenderer();
    if (!renderer->Build()) {
        renderer->Release();
        return E_FAIL;
    }
    return HandOutFilter(renderer, riid, object);
}
