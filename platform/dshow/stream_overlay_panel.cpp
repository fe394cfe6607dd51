/*
 * Turns what is known of a stream into lines of text, paints them into a cairo surface and keeps
 * that surface as the box over the picture. Refresh gathers the facts and makes the lines; Redraw
 * adds the volume's line and the meters to the lines last gathered, paints a new box and publishes
 * it. Messages, the timer and the two panels' callbacks lead into one of these two, and Paint only
 * copies the finished surface. The timer's id also tells whether the overlay is on, so it has to
 * change before Refresh runs.
 */
#include "platform/dshow/stream_overlay_panel.h"

#include "platform/dshow/copy_data_record.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Padding = 6;
constexpr int Margin = 8;  // from the window's top-left corner
constexpr guint RefreshMs = 1000;
// WM_KEYDOWN carries a virtual key code, which for a letter key is its capital, so this matches
// with or without Shift.
constexpr WPARAM OverlayKey = 'I';
constexpr double BoxAlpha = 0.65;
constexpr double TextGrey = 0.92;
constexpr int MetersWidth = 200;
constexpr TextBoxLook OverlayLook{"Sans 9", {0, 0, 0, BoxAlpha}, {TextGrey, TextGrey, TextGrey}};

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...)
{
    // Holds 255 characters and the terminator; vsnprintf cuts off longer text, so texts of
    // unbounded length are joined as strings instead.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string FrameRateText(int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0)
        return {};
    // Whole rates go without decimals: 25/1 gives "25 fps", while 30000/1001 leaves a remainder
    // and gives "29.97 fps".
    if (numerator % denominator == 0)
        return Printed("%d fps", numerator / denominator);
    return Printed("%.2f fps", static_cast<double>(numerator) / denominator);
}

// The parts that are known, with a space between.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string line;
    for (const std::string& part : parts)
        if (!part.empty())
            line += (line.empty() ? "" : " ") + part;
    return line;
}

unsigned long long Kilobits(std::uint64_t bitsPerSecond)
{
    // Adding 500 rounds to the nearest kilobit: 3012499 gives 3012, 3012500 gives 3013.
    return (bitsPerSecond + 500) / 1000;
}

}  // namespace

// The told texts are read as C strings, so each must be terminated within its field; OnMessage
// sees to that before it refreshes.
std::vector<std::string> StreamOverlayLines(const StreamOverlayFacts& facts)
{
    std::vector<std::string> lines;
    auto add = [&lines](const std::string& line) {
        if (!line.empty())
            lines.push_back(line);
    };
    add(Joined({facts.told.coding, facts.width > 0 ? Printed("%dx%d", facts.width, facts.height) : "",
                FrameRateText(facts.fpsNumerator, facts.fpsDenominator)}));
    if (facts.counted) {
        add(Printed("Bitrate %llu kbit/s (10 s: %llu kbit/s)", Kilobits(facts.bitrate1s), Kilobits(facts.bitrate10s)));
    }
    // The menu's choice, with the element that decodes in brackets.
    if (facts.told.decoder[0] != '\0')
        add(std::string("Decoder ") + facts.told.decoder +
            (facts.decoderElement.empty() ? "" : " (" + facts.decoderElement + ")"));
    else if (!facts.decoderElement.empty())
        add("Decoder " + facts.decoderElement);
    add(facts.notice);
    if (facts.counted)
        add(Printed("Continuity errors %llu", static_cast<unsigned long long>(facts.continuityErrors)));
    // Added whatever is known, so the result has at least this line.
    add(Printed("Pictures shown %llu / dropped %llu", static_cast<unsigned long long>(facts.shown),
                static_cast<unsigned long long>(facts.dropped)));
    if (facts.told.now[0] != '\0')
        add(std::string("Now ") + facts.told.now);
    if (facts.told.next[0] != '\0')
        add(std::string("Next ") + facts.told.next);
    return lines;
}

cairo_surface_t* PaintStreamOverlay(const std::vector<std::string>& lines, int maxWidth)
{
    return PaintTextBox(lines, maxWidth, OverlayLook);
}

cairo_surface_t* PaintOverlayBox(const std::vector<std::string>& lines, const std::vector<MeterRow>& meters,
                                 int maxWidth)
{
    if (meters.empty())
        return PaintStreamOverlay(lines, maxWidth);
    // The meters are captured by reference, which holds because PaintTextBox calls paint before it
    // returns.
    const BoxPart part{MetersWidth, static_cast<int>(meters.size()) * MeterRowHeight,
                       [&meters](cairo_t* cr, int x, int y, int width) { PaintMeterRows(cr, meters, x, y, width); }};
    return PaintTextBox(lines, maxWidth, OverlayLook, &part);
}

// The caller owns the surface returned and must destroy it. A part under the lines is enough for a
// box without any text.
cairo_surface_t* PaintTextBox(const std::vector<std::string>& lines, int maxWidth, const TextBoxLook& look,
                              const BoxPart* under)
{
    // At 12 pixels or less the padding leaves no room inside; going on would hand Pango a zero or
    // negative width.
    if ((lines.empty() && under == nullptr) || maxWidth <= 2 * Padding)
        return nullptr;
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    // Measured on a scratch surface, then drawn on one of the box's size.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    PangoLayout* layout = pango_cairo_create_layout(measure);
    PangoFontDescription* font = pango_font_description_from_string(look.font);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango counts in units of 1/PANGO_SCALE pixel. With ellipsizing on and no height set, each
    // line of the text is shortened by itself rather than wrapped.
    pango_layout_set_width(layout, (maxWidth - 2 * Padding) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, text.c_str(), -1);
    int textWidth = 0, textHeight = 0;
    // An empty layout still measures one line high, so without lines the height stays 0 and the
    // part starts right at the padding.
    if (!lines.empty())
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    const int partGap = !lines.empty() && under != nullptr ? Padding : 0;
    // Text 150 wide over a part 200 wide gives 200 + 12 = 212, unless maxWidth is smaller; the
    // part is then painted into the narrower inside.
    const int width = std::min(maxWidth, std::max(textWidth, under != nullptr ? under->width : 0) + 2 * Padding);
    const int height = textHeight + partGap + (under != nullptr ? under->height : 0) + 2 * Padding;

    cairo_surface_t* box = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(box);
    cairo_set_source_rgba(cr, look.background[0], look.background[1], look.background[2], look.background[3]);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, look.text[0], look.text[1], look.text[2]);
    cairo_move_to(cr, Padding, Padding);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    if (under != nullptr)
        under->paint(cr, Padding, Padding + textHeight + partGap, width - 2 * Padding);
    cairo_destroy(cr);
    g_object_unref(layout);
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    // Finishes pending drawing, so that the pixels can also be read directly from the surface's
    // memory.
    cairo_surface_flush(box);
    return box;
}

StreamOverlay::~StreamOverlay()
{
    // The timer holds a bare pointer to this object and must be gone before the object is.
    Hide();
}

bool StreamOverlay::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (volume_.OnMessage(message, lParam) || meters_.OnMessage(message, lParam))
        return true;
    if (message == WM_COPYDATA) {
        STREAM_NOTICE notice;
        if (notice_ && ReadCopyDataRecord(message, lParam, StreamNoticeCopyData, notice)) {
            // strnlen stops at the field's end, so a text that came without a terminator is still
            // read within bounds.
            notice_(std::string(notice.text, strnlen(notice.text, sizeof notice.text)));
            return true;
        }
        if (!ReadCopyDataRecord(message, lParam, StreamOverlayCopyData, told_))
            return false;
        // Whatever came, each text ends inside its field.
        told_.coding[sizeof told_.coding - 1] = told_.decoder[sizeof told_.decoder - 1] = '\0';
        told_.now[sizeof told_.now - 1] = told_.next[sizeof told_.next - 1] = '\0';
        // While the overlay is off the text is only kept, and shows when the key turns it on.
        if (shown())
            Refresh();
        return true;
    }
    if (message != WM_KEYDOWN || wParam != OverlayKey)
        return false;
    // The timer is changed first because Refresh asks shown(): after turning off it clears the
    // lines, and Redraw keeps a box only for the volume or the meters.
    if (shown()) {
        g_source_remove(timer_);
        timer_ = 0;
    } else {
        timer_ = g_timeout_add(RefreshMs, &StreamOverlay::OnTick, this);
    }
    Refresh();
    return true;
}

gboolean StreamOverlay::OnTick(gpointer self)
{
    static_cast<StreamOverlay*>(self)->Refresh();
    // Keeps the source alive, so timer_ stays a valid id until it is removed by hand.
    return G_SOURCE_CONTINUE;
}

void StreamOverlay::Refresh()
{
    lines_.clear();
    if (shown()) {
        StreamOverlayFacts facts;
        facts.told = told_;
        source_(facts);
        lines_ = StreamOverlayLines(facts);
    }
    Redraw();
}

void StreamOverlay::Redraw()
{
    // Works on a copy, so the volume's line does not pile up in lines_ with each redraw.
    std::vector<std::string> lines = lines_;
    if (!volume_.Line().empty())
        lines.push_back(volume_.Line());
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
    // An area 28 pixels wide or less leaves at most 12 here, which gives no box; null is then
    // published at 0, 0.
    surface_ = PaintOverlayBox(lines, meters_.Rows(), gtk_widget_get_allocated_width(area_) - 2 * Margin);
    publish_(surface_, surface_ != nullptr ? Margin : 0, surface_ != nullptr ? Margin : 0);
    gtk_widget_queue_draw(area_);
}

// Unlike the key, this also takes away a box that shows only the volume or the meters. It can be
// called again without effect, as both fields are reset.
void StreamOverlay::Hide()
{
    if (timer_ != 0)
        g_source_remove(timer_);
    timer_ = 0;
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
        publish_(nullptr, 0, 0);
    }
    surface_ = nullptr;
}

void StreamOverlay::Paint(cairo_t* cr) const
{
    if (surface_ == nullptr)
        return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The offset has to match the place given to publish_, so that the box sits at the same spot
    // whichever way the picture is drawn.
    cairo_set_source_surface(cr, surface_, Margin, Margin);
    cairo_paint(cr);
    cairo_restore(cr);
}
