// Writes the program's icon (resource 159) as PNG files for the desktop's icon
// theme: write_icon SIZE FILE [SIZE FILE...]. Sizes above the icon's own are
// scaled by whole pixels, so the picture stays sharp.
#include "resources/resources.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The icon's picture, transparent where its palette says CLR_NONE.
cairo_surface_t* IconPicture(const PixelImage& image)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    auto* pixels = reinterpret_cast<unsigned*>(cairo_image_surface_get_data(surface));
    // The stride comes in bytes; dividing by 4 gives it in 32-bit pixels, because the rows are
    // indexed as unsigned values.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            unsigned argb = 0;
            // The search doesn't stop at a match, so the last entry with this key and a real
            // colour wins. A key without one leaves argb at 0, fully transparent.
            for (std::size_t i = 0; i < image.paletteSize; ++i)
                if (image.palette[i].key == image.rows[y][x] && image.palette[i].colour != CLR_NONE) {
                    const COLORREF c = image.palette[i].colour;  // 0x00BBGGRR
                    // Red and blue change places and alpha becomes opaque: 0x00112233 gives
                    // 0xFF332211.
                    argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                }
            pixels[y * stride + x] = argb;
        }
    // The pixels were written behind cairo's back, so it must be told before it draws from the
    // surface.
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool WritePng(cairo_surface_t* icon, int size, const char* path)
{
    const int own = cairo_image_surface_get_width(icon);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // A 32-pixel icon written at size 64 is scaled by 2.
    cairo_scale(cr, static_cast<double>(size) / own, static_cast<double>(size) / own);
    cairo_set_source_surface(cr, icon, 0, 0);
    // The filter belongs to the pattern made by the call above, so it can't be set earlier.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    InstallProgramResources();
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(159), RT_GROUP_ICON);
    // argc counts the program's name, so whole pairs make it odd: 3 or 5 pass, 4 is refused.
    if (resource == nullptr || argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: write_icon SIZE FILE [SIZE FILE...]\n");
        return 1;
    }
    cairo_surface_t* icon = IconPicture(*static_cast<const PixelImage*>(LockResource(LoadResource(nullptr, resource))));
    int status = 0;
    // The first failure ends the loop; files written before it stay.
    for (int i = 1; i + 1 < argc && status == 0; i += 2)
        if (!WritePng(icon, std::atoi(argv[i]), argv[i + 1])) {
            std::fprintf(stderr, "write_icon: cannot write %s\n", argv[i + 1]);
            status = 1;
        }
    cairo_surface_destroy(icon);
    return status;
}
