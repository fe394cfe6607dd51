// The one way tests read what GTK shows: a widget drawn off the screen into an
// image of its own (so that windows of other programs on the display do not
// matter), or an image surface copied, kept as 0x00RRGGBB pixels.
//
//   DrawnPixels tree = DrawnPixels::OfWidget(widget);
//   EXPECT_EQ(tree.Rgb(tree.width / 2, tree.height - 3), 0x00001Eu);
//   EXPECT_GT(tree.Count(0x00C000), 160);
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

struct DrawnPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row by row, 0x00RRGGBB

    // What drawing the widget gives, at the size it was given.
    static DrawnPixels OfWidget(GtkWidget* widget)
    {
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(widget, cr);
        cairo_destroy(cr);
        DrawnPixels drawn = OfSurface(surface);
        cairo_surface_destroy(surface);
        return drawn;
    }

    // A copy of an image surface as it is now.
    static DrawnPixels OfSurface(cairo_surface_t* surface)
    {
        DrawnPixels drawn;
        cairo_surface_flush(surface);
        drawn.width = cairo_image_surface_get_width(surface);
        drawn.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < drawn.height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
            for (int x = 0; x < drawn.width; ++x)
                drawn.pixels.push_back(row[x] & 0xFFFFFF);
        }
        return drawn;
    }

    // 0xFFFFFFFF outside the image.
    std::uint32_t Rgb(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0xFFFFFFFFu;
        return pixels[static_cast<std::size_t>(y) * width + x];
    }

    // Pixels of the colour in [left, right) x [top, bottom), the whole image unless told.
    int Count(std::uint32_t rgb, int left = 0, int top = 0, int right = -1, int bottom = -1) const
    {
        int count = 0;
        for (int y = top; y < (bottom < 0 ? height : bottom); ++y)
            for (int x = left; x < (right < 0 ? width : right); ++x)
                count += Rgb(x, y) == rgb;
        return count;
    }

    // For looking at a failure.
    void Save(const std::string& file) const
    {
        std::vector<std::uint32_t> copy = pixels;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                                       CAIRO_FORMAT_RGB24, width, height, width * 4);
        cairo_surface_write_to_png(surface, file.c_str());
        cairo_surface_destroy(surface);
    }
};
