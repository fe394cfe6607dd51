/*
 * Turns an alarm message into a colour and a ready-painted label, and draws both over a picture.
 * OnMessage reads the record, MarkingOf paints the label once, and publish_ receives the result,
 * so DrawAlarmMarking only has to composite it. Copies of a marking share one cairo surface by
 * reference count, and a null label means nothing is raised.
 */
#include "platform/dshow/alarm_frame_panel.h"

#include "platform/dshow/copy_data_record.h"
#include "platform/dshow/stream_overlay_panel.h"
#include "platform/win32/text_internal.h"

#include <cstring>

namespace {

constexpr const char* LabelFont = "Sans Bold 9";
constexpr double FullChannel = 255.0;
// Text on a colour lighter than this is black, else white.
constexpr double DarkTextAbove = 0.6;

double Channel(COLORREF colour, int shift)
{
    return ((colour >> shift) & 0xFF) / FullChannel;
}

}  // namespace

AlarmMarking::AlarmMarking(const AlarmMarking& other)
    : red(other.red)
    , green(other.green)
    , blue(other.blue)
    , label(other.label != nullptr ? cairo_surface_reference(other.label) : nullptr)
{ }

AlarmMarking& AlarmMarking::operator=(const AlarmMarking& other)
{
    if (this != &other) {
        // The copy takes its own reference first; after the swaps its destructor releases the
        // label held before.
        AlarmMarking copy(other);
        std::swap(red, copy.red);
        std::swap(green, copy.green);
        std::swap(blue, copy.blue);
        std::swap(label, copy.label);
    }
    return *this;
}

AlarmMarking::~AlarmMarking()
{
    if (label != nullptr)
        cairo_surface_destroy(label);
}

void DrawAlarmMarking(cairo_t* cr, int width, int height, const AlarmMarking& marking)
{
    if (!marking.raised() || width <= 2 * AlarmBorderWidth || height <= 2 * AlarmBorderWidth)
        return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, marking.red, marking.green, marking.blue);
    cairo_set_line_width(cr, AlarmBorderWidth);
    // Cairo centres a stroke on its path, so insetting by half the width keeps all 4 pixels inside
    // the picture.
    cairo_rectangle(cr, AlarmBorderWidth / 2.0, AlarmBorderWidth / 2.0, width - AlarmBorderWidth,
                    height - AlarmBorderWidth);
    cairo_stroke(cr);
    const int labelHeight = cairo_image_surface_get_height(marking.label);
    cairo_set_source_surface(cr, marking.label, AlarmBorderWidth, height - AlarmBorderWidth - labelHeight);
    cairo_paint(cr);
    cairo_restore(cr);
}

AlarmMarking MarkingOf(const ALARM_FRAME& frame, int maxWidth)
{
    AlarmMarking marking;
    if (!frame.raised)
        return marking;
    marking.red = Channel(frame.colour, 0);
    marking.green = Channel(frame.colour, 8);
    marking.blue = Channel(frame.colour, 16);
    // Pure red gives 0.299, hence white text; yellow gives 0.886, hence black.
    const double lightness = 0.299 * marking.red + 0.587 * marking.green + 0.114 * marking.blue;
    const double text = lightness > DarkTextAbove ? 0 : 1;
    const TextBoxLook look{LabelFont, {marking.red, marking.green, marking.blue, 1}, {text, text, text}};
    // A label filling all 160 bytes has no terminator, so the length is bounded by the array.
    const std::string label(frame.label, strnlen(frame.label, sizeof frame.label));
    marking.label = PaintTextBox({ToolkitText(label.c_str())}, maxWidth, look);
    // The empty surface keeps raised() true, and its height of 0 is valid when drawing.
    if (marking.label == nullptr)  // no room for a label: the border alone
        marking.label = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    return marking;
}

bool AlarmFrame::OnMessage(UINT message, LPARAM lParam)
{
    ALARM_FRAME frame;
    if (!ReadCopyDataRecord(message, lParam, AlarmFrameCopyData, frame))
        return false;
    // The label must fit between the left and right borders.
    publish_(MarkingOf(frame, width_() - 2 * AlarmBorderWidth));
    return true;
}
