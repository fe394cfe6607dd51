#include "playback/video_windows.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoCells, GeometryFor1024WithCaption19)
{
    VideoQuadrantsState q{};
    ComputeVideoCellsFor(1024, 19, &q);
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
    ComputeVideoCellsFor(1281, 0, &q);
    EXPECT_EQ(q.cellWidth, 500);   // 1001 / 2
    EXPECT_EQ(q.cellHeight, 375);  // 3 * 500 / 4
}

}  // namespace
