// The video cells: the four cells from the client width and the work area's
// bottom, and the grids of 1 to 36 cells over the same area. The expected
// sizes are worked out by hand: the widest cell whose 4:3 picture (3 / 4 of
// the width, truncated) fits both its column and its row under the caption.
#include "playback/video_windows.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoCells, GeometryFor1024WithCaption19)
{
    VideoQuadrantsState q{};
    ComputeVideoCellsFor(1024, 768, 19, DefaultVideoGridSide, &q);
    EXPECT_EQ(q.cellWidth, 372);
    EXPECT_EQ(q.cellHeight, 298);
    EXPECT_EQ(q.leftColumnX, 260);
    EXPECT_EQ(q.rightColumnX, 642);
    EXPECT_EQ(q.topRowY, 30);
    EXPECT_EQ(q.bottomRowY, 338);
    // Until the first placement the placement position is that of cell 3.
    EXPECT_EQ(q.placementRect.left, 642);
    EXPECT_EQ(q.placementRect.top, 338);
    EXPECT_EQ(q.placementRect.right, 372);
    EXPECT_EQ(q.placementRect.bottom, 298);
}

TEST(VideoCells, OddWidthTruncates)
{
    VideoQuadrantsState q{};
    ComputeVideoCellsFor(1281, 1024, 0, DefaultVideoGridSide, &q);
    EXPECT_EQ(q.cellWidth, 500);   // 1001 / 2
    EXPECT_EQ(q.cellHeight, 375);  // 3 * 500 / 4
}

struct CellsCase {
    const char* name;
    LONG clientRight;
    LONG workAreaBottom;
    SHORT gridSide;
    SHORT cellWidth;
    SHORT cellHeight;
};

// The caption is 19 px throughout.
const CellsCase CellsCases[] = {
    // Wide screens: by their width alone the lower row would start at y 694
    // (1920 x 1080) and end below the screen.
    {"16:9, the four cells end at the screen's bottom", 1920, 1080, 2, 669, 520},
    {"16:10", 1920, 1200, 2, 749, 580},
    {"16:9 above a 40 px panel", 1920, 1040, 2, 642, 500},
    {"4:3, as wide as the columns allow", 1024, 768, 2, 372, 298},
    {"5:4", 1280, 1024, 2, 500, 394},
    {"one cell over the area", 1920, 1080, 1, 1375, 1050},
    {"nine cells", 1920, 1080, 3, 433, 343},
    {"sixteen cells", 1920, 1080, 4, 315, 255},
    {"thirty-six cells", 1920, 1080, 6, 197, 166},
    {"thirty-six cells on 4:3, as wide as the columns allow", 1024, 768, 6, 117, 106},
};

TEST(VideoCells, EachGridFillsTheAreaWithTheWidestCellsThatFit)
{
    for (const CellsCase& c : CellsCases) {
        SCOPED_TRACE(c.name);
        VideoQuadrantsState q{};
        ComputeVideoCellsFor(c.clientRight, c.workAreaBottom, 19, c.gridSide, &q);
        EXPECT_EQ(q.gridSide, c.gridSide);
        EXPECT_EQ(q.cellWidth, c.cellWidth);
        EXPECT_EQ(q.cellHeight, c.cellHeight);
    }
}

// On any screen shape, in every grid: 4:3 pictures, 10 px apart from x 260 and
// y 30, the last cell inside the work area; the placement position starts at
// the last cell.
TEST(VideoCells, EveryCellLiesInsideTheWorkAreaOnAnyScreenShape)
{
    const LONG screens[][2] = {{800, 600},   {1024, 768},  {1280, 1024}, {1366, 768},
                               {1920, 1080}, {2560, 1080}, {1920, 1200}, {1080, 1920}};
    for (const auto& screen : screens) {
        for (SHORT side : {1, 2, 3, 4, 6}) {
            SCOPED_TRACE(std::to_string(screen[0]) + "x" + std::to_string(screen[1]) + ", side " +
                         std::to_string(side));
            VideoQuadrantsState q{};
            ComputeVideoCellsFor(screen[0], screen[1], 19, side, &q);
            EXPECT_EQ(q.cellHeight - 19, 3 * q.cellWidth / 4);
            const LONG right = q.leftColumnX + side * q.cellWidth + (side - 1) * 10;
            const LONG bottom = q.topRowY + side * q.cellHeight + (side - 1) * 10;
            EXPECT_LE(right, screen[0] - 10);
            EXPECT_LE(bottom, screen[1]);
            // Either way a wider cell would run out of the area.
            EXPECT_TRUE(right + side > screen[0] - 10 ||
                        q.topRowY + side * (3 * (q.cellWidth + 1) / 4 + 19) + (side - 1) * 10 > screen[1]);
            EXPECT_EQ(q.placementRect.left, q.leftColumnX + (side - 1) * (q.cellWidth + 10));
            EXPECT_EQ(q.placementRect.top, q.topRowY + (side - 1) * (q.cellHeight + 10));
        }
    }
}

}  // namespace
