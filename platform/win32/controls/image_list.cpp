// Image lists: pictures cut from bitmaps, kept as pixbufs for the tree view.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/controls/controls.h"
#include "platform/win32/gdi_internal.h"

// Keeps each image list as a heap record of one picture size and the pixbufs cut so far; the
// record's address is the handle. Live handles stand in Lists, and the functions that take a
// handle look there before they touch the record. A picture's index is its place in the vector,
// and the list owns one reference to each until ImageList_Destroy.
struct HIMAGELIST__ {
    int width;
    int height;
    std::vector<GdkPixbuf*> pictures;
};

namespace {

// Lists are used on the user-interface thread; the set only guards against
// handles that are not (or no longer) lists.
std::mutex ListsLock;
std::set<HIMAGELIST> Lists;

bool IsLiveList(HIMAGELIST list)
{
    std::lock_guard<std::mutex> guard(ListsLock);
    return Lists.count(list) != 0;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
    // ImageList_Add divides by the width, so a size of zero must not get in.
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto* list = new HIMAGELIST__{cx, cy, {}};
    std::lock_guard<std::mutex> guard(ListsLock);
    Lists.insert(list);
    return list;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP)
{
    if (!IsLiveList(list))
        return -1;
    cairo_surface_t* surface = BitmapSurface(image);
    if (!surface)
        return -1;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = std::min(cairo_image_surface_get_height(surface), list->height);
    // Whole pictures only: a bitmap 70 wide in a list of width 16 gives 4, and the last 6 columns
    // are dropped.
    const int count = width / list->width;
    if (count == 0 || height == 0)
        return -1;
    const int first = static_cast<int>(list->pictures.size());
    for (int n = 0; n < count; ++n) {
        GdkPixbuf* picture = gdk_pixbuf_get_from_surface(surface, n * list->width, 0, list->width, height);
        // Pictures added before the failure stay, so their first index is still the answer.
        if (!picture)
            return n == 0 ? -1 : first;
        list->pictures.push_back(picture);
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return IsLiveList(list) ? static_cast<int>(list->pictures.size()) : 0;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    {
        // The handle leaves the set before the record is freed; a second destroy finds nothing and
        // returns FALSE.
        std::lock_guard<std::mutex> guard(ListsLock);
        if (!Lists.erase(list))
            return FALSE;
    }
    for (GdkPixbuf* picture : list->pictures)
        g_object_unref(picture);
    delete list;
    return TRUE;
}

// The pixbuf is lent: the list keeps its reference, so a caller that needs it beyond the list's
// life must take its own.
GdkPixbuf* ImageListPicture(HIMAGELIST list, int index)
{
    if (!IsLiveList(list) || index < 0 || index >= static_cast<int>(list->pictures.size()))
        return nullptr;
    return list->pictures[static_cast<std::size_t>(index)];
}
