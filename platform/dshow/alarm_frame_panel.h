// The video renderer's side of the alarm frame (platform/dshow/alarm_frame.h):
// the border and label it draws, on the toolkit's painting and on pictures
// put on the screen by the streaming thread.
#pragma once

#include "platform/dshow/alarm_frame.h"

#include <cairo.h>

#include <functional>

// What the window draws of a raised alarm: its colour and its label, a box
// ready to paint. Empty (no label) while nothing is raised.
struct AlarmMarking {
    double red = 0, green = 0, blue = 0;
    cairo_surface_t* label = nullptr;  // the marking's own reference

    AlarmMarking() = default;
    AlarmMarking(const AlarmMarking& other);
    AlarmMarking& operator=(const AlarmMarking& other);
    ~AlarmMarking();
    bool raised() const { return label != nullptr; }
};

// The border, AlarmBorderWidth wide, round a picture of width x height, and
// the label in its bottom-left corner inside it; nothing when not raised.
constexpr int AlarmBorderWidth = 4;
void DrawAlarmMarking(cairo_t* cr, int width, int height, const AlarmMarking& marking);

// The marking an ALARM_FRAME asks for, its label at most maxWidth wide (a
// longer one ends in an ellipsis).
AlarmMarking MarkingOf(const ALARM_FRAME& frame, int maxWidth);

// The alarm frame of one renderer window, on the user-interface thread.
class AlarmFrame {
public:
    using MarkingSink = std::function<void(const AlarmMarking& marking)>;
    using WidthSource = std::function<int()>;

    AlarmFrame(WidthSource width, MarkingSink publish)
        : width_(std::move(width))
        , publish_(std::move(publish))
    { }

    // WM_COPYDATA with AlarmFrameCopyData: the marking is made and handed to
    // `publish`. True when the message was one.
    bool OnMessage(UINT message, LPARAM lParam);

private:
    WidthSource width_;
    MarkingSink publish_;
};
