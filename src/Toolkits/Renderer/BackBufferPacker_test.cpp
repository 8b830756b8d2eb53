/*
 * Runs the packer against a recording graphics context and checks what it creates, clears and
 * writes into the windows. Fixed cases pin exact layouts, oversized windows, the reuse of holes
 * and the placeholder cell, and a random run checks the general rules of size, margin and
 * separation. Each test builds its own context, packer and window map, and a repack has to come
 * before a hole or the cell can be used.
 */
#include "Toolkits/Renderer/BackBufferPacker.h"
#include "Toolkits/Renderer/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace NmToolkit;
using NmToolkit::NmRendererTest::CmRecordingGraphicsContext;

namespace
{
SmSourceWindow Window(int32_t width, int32_t height)
{
    SmSourceWindow window;
    window.imageExtent = {width, height};
    return window;
}

// The image alone, without its margin; right and bottom are exclusive.
SmRenderRect Place(const SmSourceWindow& window)
{
    return {window.x, window.y, window.x + window.imageExtent.width, window.y + window.imageExtent.height};
}
} // namespace

TEST(BackBufferPacker, RepacksPlaceWindowsOnPaddedShelvesOfTheNarrowestSmallestBuffer)
{
    // Two 100 x 50 images have padded widths of 102 each and the still empty cell adds 2, so one
    // row is 206 x 52, an area of 10712. Narrower limits give 204 x 54, 104 x 104 and 102 x 106,
    // all larger, so the first layout stays. Five 4000 x 3000 images would need three shelves of
    // 3002, 9006 in all, and are split: three go to the first buffer, two and the cell to the
    // second.
    const struct
    {
        const char* what;
        std::vector<NmCommon::CmExtent<int32_t>> images;
        std::vector<NmCommon::CmExtent<int32_t>> backBuffers;
        std::vector<std::pair<int32_t, int32_t>> positions;
        SmRenderRect cell;
    } cases[] = {
        {"one window and the empty cell", {{320, 240}}, {{324, 242}}, {{1, 1}}, {322, 0, 325, 3}},
        {"no horizontal padding at 8191", {{8191, 10}}, {{8191, 14}}, {{0, 1}}, {0, 12, 3, 15}},
        {"two of one height side by side", {{100, 50}, {100, 50}}, {{206, 52}}, {{1, 1}, {103, 1}}, {204, 0, 207, 3}},
        {"too tall for one buffer: split alternately",
         {{4000, 3000}, {4000, 3000}, {4000, 3000}, {4000, 3000}, {4000, 3000}},
         {{8004, 6004}, {8006, 3002}},
         {},
         {8004, 0, 8007, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmRecordingGraphicsContext context;
        CmBackBufferPacker packer;
        source_windows_t windows;
        // Ids start at 1 because the packer uses 0 for areas that are not windows.
        for (size_t i = 0; i < c.images.size(); ++i)
            windows[static_cast<int32_t>(i + 1)] = Window(c.images[i].width, c.images[i].height);
        packer.Repack(context, windows);
        EXPECT_EQ(c.backBuffers, context.created);
        // Windows of one size may take either place.
        std::vector<std::pair<int32_t, int32_t>> positions;
        for (const auto& [id, window] : windows)
        {
            positions.emplace_back(window.x, window.y);
            EXPECT_NE(kNoBackBuffer, window.backBuffer);
        }
        std::sort(positions.begin(), positions.end());
        // The split case lists no positions, so only its buffers and cell are compared.
        if (!c.positions.empty())
        {
            EXPECT_EQ(c.positions, positions);
        }
        EXPECT_EQ(c.cell, packer.PlaceholderCell());
        EXPECT_NE(kNoBackBuffer, packer.PlaceholderBackBuffer());
    }
}

TEST(BackBufferPacker, AWindowTooLargeForAnyBufferIsLeftOutAndTheOthersArePacked)
{
    CmRecordingGraphicsContext context;
    CmBackBufferPacker packer;
    source_windows_t windows{{1, Window(8193, 20)}, {2, Window(64, 48)}, {3, Window(30, 9000)}};
    windows[2].backBuffer = 7; // of buffers about to be released
    ASSERT_NO_THROW(packer.Repack(context, windows));
    EXPECT_EQ(kNoBackBuffer, windows[1].backBuffer);
    EXPECT_EQ(kNoBackBuffer, windows[3].backBuffer);
    EXPECT_EQ(0u, windows[2].backBuffer);
    ASSERT_EQ(1u, context.created.size());
    // 64 + 2 and the empty cell's 2 make the width, 48 + 2 the height; the oversized windows add
    // nothing.
    EXPECT_EQ((NmCommon::CmExtent<int32_t>{68, 50}), context.created[0]);
}

TEST(BackBufferPacker, RemovedWindowsLeaveFreeAreasThatLaterImagesFill)
{
    CmRecordingGraphicsContext context;
    CmBackBufferPacker packer;
    source_windows_t windows{{1, Window(200, 100)}, {2, Window(100, 100)}, {3, Window(50, 40)}};
    packer.Repack(context, windows);
    // Copied, because the entry is erased before its place is compared.
    const SmSourceWindow removed = windows[1];

    packer.OnRemoveWindow(context, windows, 1);
    windows.erase(1);
    ASSERT_EQ(1u, context.cleared.size());
    EXPECT_EQ(removed.backBuffer, context.cleared[0].first);
    EXPECT_EQ(Place(removed), context.cleared[0].second);
    ASSERT_FALSE(packer.FreeAreas().empty());
    const SmFreeArea hole = packer.FreeAreas().back();
    // The hole includes the one-pixel margin, so a 200 x 100 image leaves 202 x 102.
    EXPECT_EQ((SmFreeArea{removed.backBuffer, removed.x - 1, removed.y - 1, removed.x + 201, removed.y + 101}), hole);

    // A larger image of another window finds no room; a smaller one takes the best-fitting hole.
    SmSourceWindow& grown = windows[3];
    // Sizes are passed with the margin included, hence the + 2.
    EXPECT_FALSE(packer.PlaceInFreeArea(grown, 400 + 2, 300 + 2));
    EXPECT_TRUE(packer.PlaceInFreeArea(grown, 150 + 2, 90 + 2));
    EXPECT_EQ(std::make_pair(hole.left + 1, hole.top + 1), std::make_pair(grown.x, grown.y));
    EXPECT_EQ(hole.backBuffer, grown.backBuffer);
    for (const SmFreeArea& area : packer.FreeAreas())
        EXPECT_NE(hole, area) << "a filled hole is no longer free";
}

TEST(BackBufferPacker, BlankImagesUseThePlaceholderCellAndTheLastWindowTakesEverything)
{
    CmRecordingGraphicsContext context;
    CmBackBufferPacker packer;
    source_windows_t windows{{1, Window(64, 48)}, {2, Window(32, 32)}};
    SmSourceWindow blank = Window(1, 1);
    EXPECT_FALSE(packer.PlaceInFreeArea(blank, 3, 3)) << "no cell before the first repack";
    packer.Repack(context, windows);
    EXPECT_TRUE(packer.PlaceInFreeArea(blank, 3, 3));
    EXPECT_EQ(packer.PlaceholderBackBuffer(), blank.backBuffer);
    EXPECT_EQ(std::make_pair(packer.PlaceholderCell().left + 1, packer.PlaceholderCell().top + 1),
              std::make_pair(blank.x, blank.y));

    // The map must still hold the window during the call: its place is read from there, and a map
    // size of 1 is what marks the last window.
    packer.OnRemoveWindow(context, windows, 1);
    windows.erase(1);
    EXPECT_FALSE(packer.FreeAreas().empty());
    packer.OnRemoveWindow(context, windows, 2);
    windows.erase(2);
    EXPECT_TRUE(packer.FreeAreas().empty());
    EXPECT_EQ(kNoBackBuffer, packer.PlaceholderBackBuffer());
    EXPECT_FALSE(packer.PlaceInFreeArea(blank, 3, 3));
}

TEST(BackBufferPacker, RandomWindowSetsNeverOverlapAndKeepTheirMargins)
{
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20261227);
    for (int round = 0; round < 200; ++round)
    {
        CmRecordingGraphicsContext context;
        CmBackBufferPacker packer;
        source_windows_t windows;
        const int count = std::uniform_int_distribution<int>(1, 14)(random);
        // Sides from 2 to 4000 avoid both the shared 1 x 1 cell and the size limit, so each window
        // must get a buffer and a place of its own.
        std::uniform_int_distribution<int32_t> side(2, 4000);
        for (int i = 1; i <= count; ++i)
            windows[i] = Window(side(random), side(random));
        packer.Repack(context, windows);
        for (const NmCommon::CmExtent<int32_t>& buffer : context.created)
        {
            EXPECT_LE(buffer.width, CmBackBufferPacker::MaximumSide);
            EXPECT_LE(buffer.height, CmBackBufferPacker::MaximumSide);
        }
        for (const auto& [id, window] : windows)
        {
            // The context's ids serve as indexes into created; kNoBackBuffer fails here before it
            // can be used as one.
            ASSERT_LT(window.backBuffer, context.created.size()) << "round " << round;
            const NmCommon::CmExtent<int32_t>& buffer = context.created[window.backBuffer];
            const SmRenderRect place = Place(window);
            EXPECT_GE(place.left, 1);
            EXPECT_GE(place.top, 1);
            EXPECT_LE(place.right + 1, buffer.width) << "round " << round;
            EXPECT_LE(place.bottom + 1, buffer.height) << "round " << round;
            for (const auto& [otherId, other] : windows)
            {
                if (otherId == id || other.backBuffer != window.backBuffer)
                    continue;
                const SmRenderRect padded{other.x - 1, other.y - 1, other.x + other.imageExtent.width + 1,
                                          other.y + other.imageExtent.height + 1};
                // Rectangles may touch but not overlap. Only the other window is widened by its
                // margin, and since the loops visit each pair in both orders, either margin is
                // checked.
                const bool apart = place.right <= padded.left || padded.right <= place.left ||
                                   place.bottom <= padded.top || padded.bottom <= place.top;
                EXPECT_TRUE(apart) << "round " << round << ": windows " << id << " and " << otherId;
            }
        }
    }
}
