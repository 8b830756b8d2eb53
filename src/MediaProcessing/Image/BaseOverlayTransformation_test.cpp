/*
 * Checks the geometry that overlays share: which placements are refused, how large an overlay
 * becomes, where its region starts and when a prepared copy can be reused. A probe class with an
 * empty Execute exposes the base, so a position is read off plane addresses instead of drawn
 * pixels. The expected sizes and positions are in stored pixels, while alignment flags and exact
 * positions refer to the picture as shown; in turned, mirrored or flipped cases the two differ,
 * and the tables spell out that translation. The helpers build parameters, orientations and
 * pictures, and the tests feed them to the probe.
 */
#include "MediaProcessing/Image/BaseOverlayTransformation.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// The base alone: its geometry, with no pixel work of its own.
class CmProbeOverlay : public CmBaseOverlayTransformation
{
public:
    using CmBaseOverlayTransformation::CmBaseOverlayTransformation;
    using CmBaseOverlayTransformation::Execute;
    // Declaring this overload hides the other Execute overloads inherited from the base, which is
    // why the using declaration above brings them back.
    void Execute(CmImage&) override {}
    // Builds the copy from the parameters alone, which is enough because the probe keeps no
    // prepared overlay or other state of its own.
    CmProbeOverlay* Clone() const override { return ReleaseClone(std::make_unique<CmProbeOverlay>(GetParameters())); }
};

// The defaults of -1 mean that no position is given and the flags are plain alignment. One
// position that is not negative is enough to ask for exact placement, so a pair such as (-1, 0.5)
// is treated as exact.
SmOverlayParameters Parameters(uint32_t flags, double factor = 1.0, double x = -1.0, double y = -1.0)
{
    SmOverlayParameters parameters(flags);
    parameters.m_scalingFactor = factor;
    parameters.m_horizontalPosition = x;
    parameters.m_verticalPosition = y;
    return parameters;
}

SmImageOrientation Orientation(uint32_t quarterTurns, bool flipped = false, bool mirrored = false)
{
    SmImageOrientation orientation;
    orientation.m_quarterTurns = quarterTurns;
    orientation.m_flipped = flipped;
    orientation.m_mirrored = mirrored;
    return orientation;
}

// Both aspect factors get the same value, so a test can state the pixel shape as one number. Gray
// has one byte per pixel, which RegionOf relies on when it turns an address into a column.
CmImage Picture(uint64_t width, uint64_t height, double pixelAspect = 1.0, SmImageOrientation orientation = {},
                color_format_t format = Gray)
{
    CmImage image;
    image.Allocate(width, height, format, 0);
    image.GetAttributes().m_subColorFormat = format == Gray ? FullRange : NotApplicable;
    image.GetAttributes().m_pixelAspectFactor1 = pixelAspect;
    image.GetAttributes().m_pixelAspectFactor2 = pixelAspect;
    image.GetAttributes().m_orientation = orientation;
    return image;
}

struct SmPosition
{
    uint64_t x;
    uint64_t y;
    uint64_t width;
    uint64_t height;
};

// Where the region of a prepared overlay lies on a gray target, read off the view's memory.
SmPosition RegionOf(const CmProbeOverlay& overlay, const CmImage& target, const CmImage& prepared)
{
    // The region owns the view that GetRegion returns, so it has to stay alive while the plane is
    // read. Only plain numbers leave the function.
    CmBaseOverlayTransformation::CmOverlayRegion region(overlay, prepared);
    const auto& plane = region.GetRegion(target.Allocator()).GetPlane(0);
    const auto& whole = target.Allocator().GetPlane(0);
    // The view shares the target's memory, so the two addresses can be subtracted; a region for
    // writing could first move the target to private planes. The offset is y * stride + x, with x
    // below the stride: at (910, 515) the remainder by the stride gives 910 and the quotient 515.
    const uint64_t offset = static_cast<uint64_t>(plane.GetData() - whole.GetData());
    return {offset % whole.GetRowStride(), offset / whole.GetRowStride(), plane.GetWidth(), plane.GetHeight()};
}

std::pair<uint64_t, uint64_t> SizeOn(const CmProbeOverlay& overlay, const CmImage& target, const CmImage& picture,
                                     bool clip)
{
    uint64_t width = 0;
    uint64_t height = 0;
    overlay.GetActualOverlaySize(target, picture, clip, width, height);
    return {width, height};
}
} // namespace

// The constructor must refuse these placements, so a contradiction shows up before there is any
// image. The NaN factor is listed because every ordered comparison with NaN is false: a test for
// factor <= 0 would let it through, while a negated factor > 0 catches it.
TEST(BaseOverlayTransformation, ContradictoryPlacementsAreRefused)
{
    const struct
    {
        SmOverlayParameters parameters;
        const char* message;
    } cases[] = {
        {Parameters(Scale, 0.0), "Scaling factor must be positive if scaling is enabled"},
        {Parameters(Scale, -1.0), "Scaling factor must be positive if scaling is enabled"},
        {Parameters(Scale, std::nan("")), "Scaling factor must be positive if scaling is enabled"},
        {Parameters(AlignLeft | AlignRight), "Overlay cannot be both left- and right-aligned"},
        {Parameters(AlignTop | AlignBottom), "Overlay cannot be both top- and bottom-aligned"},
        {Parameters(AlignLeft, 1.0, 0.5, 0.5), "Exact positioning of overlay requires top and left flags to be set"},
        {Parameters(AlignTop, 1.0, -1.0, 0.5), "Exact positioning of overlay requires top and left flags to be set"},
        {Parameters(AlignLeft | AlignTop | Scale, 1.0, 0.5, 0.5), "Exact positioned overlays cannot be scaled"},
    };
    // Message, error code and throwing function are all compared, so a case cannot pass because a
    // different check happened to refuse it.
    for (const auto& c : cases)
        ExpectError([&] { CmProbeOverlay overlay(c.parameters); }, c.message, 2,
                    "NmMediaProcessing::CmBaseOverlayTransformation::CmBaseOverlayTransformation");

    // Without positions the flags are plain alignment; a factor matters only with Scale.
    EXPECT_NO_THROW(CmProbeOverlay(Parameters(AlignLeft | AlignTop | Scale)));
    // The factor 0 that is refused with Scale is accepted here, since nothing reads it without
    // that flag.
    EXPECT_NO_THROW(CmProbeOverlay(Parameters(AlignRight | AlignBottom, 0.0)));
    EXPECT_NO_THROW(CmProbeOverlay(Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.5)));
}

// Sizes follow from the shown shapes. A 200 x 100 overlay on 1920 x 1080 can grow by 9.6 across or
// 10.8 down; the smaller factor wins and gives 1920 x 960. At 160 x 100 the factors are 12 and
// 10.8, so the height decides and the result is 1728 x 1080. On a target stored 1080 x 1920 but
// turned, the shown fit is again 1920 x 960, which is stored as 960 x 1920.
TEST(BaseOverlayTransformation, OverlaySizes)
{
    struct SmSize
    {
        uint64_t width, height;
    };
    // An exact position leaves the overlay only the space to its right and below: on 1000 x 800 a
    // quarter of the width is used up, leaving 750, and half of the height, leaving 400.
    const SmOverlayParameters exact = Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.5);
    const SmOverlayParameters exactLow = Parameters(AlignLeft | AlignTop, 1.0, 0.5, 0.75);
    const SmImageOrientation turned = Orientation(1);
    const SmImageOrientation halfTurned = Orientation(2);
    const struct
    {
        const char* name;
        SmOverlayParameters parameters;
        SmSize overlay;
        SmSize target;
        SmSize expected;
        // The target's pixels are square in this table, so this value is the whole ratio between
        // the two. A ratio of 2 doubles the width, 100 to 200, and a ratio of 0.5 doubles the
        // height, 50 to 100; neither case drops pixels by shrinking a side.
        double pixelAspect = 1.0;            // of the overlay
        SmImageOrientation orientation = {}; // of the target
        // With clipping off, the 3000 x 2000 overlay reports its full size even though the target
        // has only 1920 x 1080.
        bool clip = true;
    } cases[] = {
        {"wide overlay fits the width", Parameters(Scale), {200, 100}, {1920, 1080}, {1920, 960}},
        {"square overlay fits the height", Parameters(Scale), {100, 100}, {1920, 1080}, {1080, 1080}},
        {"narrower than the image fits the height", Parameters(Scale), {160, 100}, {1920, 1080}, {1728, 1080}},
        {"scaled fit", Parameters(Scale, 0.5), {200, 100}, {1920, 1080}, {960, 480}},
        {"image size times the factor", Parameters(Scale | IgnoreAspectRatio, 0.5), {30, 70}, {1920, 1080}, {960, 540}},
        {"own size", Parameters(IgnoreAspectRatio), {30, 70}, {1920, 1080}, {30, 70}, 2.0},
        {"wide pixels widen", Parameters(0), {100, 50}, {1920, 1080}, {200, 50}, 2.0},
        {"narrow pixels heighten", Parameters(0), {100, 50}, {1920, 1080}, {100, 100}, 0.5},
        {"larger than the image", Parameters(AlignRight), {3000, 2000}, {1920, 1080}, {1920, 1080}},
        {"larger, unclipped", Parameters(AlignRight), {3000, 2000}, {1920, 1080}, {3000, 2000}, 1.0, {}, false},
        {"exact position limits", exact, {900, 700}, {1000, 800}, {750, 400}},
        {"tiny factor", Parameters(Scale, 1e-9), {200, 100}, {1920, 1080}, {1, 1}},
        {"turned image takes the overlay turned", Parameters(0), {200, 100}, {1080, 1920}, {100, 200}, 1.0, turned},
        {"turned image fits the shown width", Parameters(Scale), {200, 100}, {1080, 1920}, {960, 1920}, 1.0, turned},
        {"half-turned keeps the shape", Parameters(Scale), {200, 100}, {1920, 1080}, {1920, 960}, 1.0, halfTurned},
        // Shown 800 x 1000: 50% of the shown width leaves 400 stored rows, 75% of the shown
        // height 250 stored columns.
        {"exact position on a turned image", exactLow, {900, 900}, {1000, 800}, {250, 400}, 1.0, turned},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CmProbeOverlay overlay(c.parameters);
        const CmImage target = Picture(c.target.width, c.target.height, 1.0, c.orientation);
        // The overlay picture stays upright and only the target carries the orientation, so the
        // exchange of width and height in the turned cases has to come from GetActualOverlaySize.
        const auto size = SizeOn(overlay, target, Picture(c.overlay.width, c.overlay.height, c.pixelAspect), c.clip);
        EXPECT_EQ(c.expected.width, size.first);
        EXPECT_EQ(c.expected.height, size.second);
    }
}

// A default-constructed image has no pixels to measure. Target and overlay are left empty in turn,
// because a check on just one of them would leave the other as a zero in the size calculation.
TEST(BaseOverlayTransformation, EmptyPicturesHaveNoSize)
{
    const CmProbeOverlay overlay{SmOverlayParameters()};
    const char* location = "NmMediaProcessing::CmBaseOverlayTransformation::GetActualOverlaySize";
    ExpectError([&] { SizeOn(overlay, CmImage(), Picture(10, 10), true); }, "Invalid image for overlay", 2, location);
    ExpectError([&] { SizeOn(overlay, Picture(10, 10), CmImage(), true); }, "Invalid image for overlay", 2, location);
}

// Centring halves the free space: (1920 - 100) / 2 is 910 and (1080 - 50) / 2 is 515. Mirroring or
// flipping counts from the opposite stored edge: a shown left of 250 on 1000 columns puts a
// 100-wide overlay at 1000 - 250 - 100 = 650, and a shown top of 400 on 800 rows puts a 200-high
// one at 800 - 400 - 200 = 200.
TEST(BaseOverlayTransformation, Placement)
{
    const struct
    {
        const char* name;
        SmOverlayParameters parameters;
        uint64_t targetWidth, targetHeight;
        SmImageOrientation orientation; // of target and prepared overlay
        uint64_t width, height;         // prepared overlay
        uint64_t x, y;
    } cases[] = {
        {"centred by default", Parameters(0), 1920, 1080, {}, 100, 50, 910, 515},
        {"right and bottom", Parameters(AlignRight | AlignBottom), 1920, 1080, {}, 100, 50, 1820, 1030},
        {"right and bottom, mirrored and flipped", Parameters(AlignRight | AlignBottom), 1920, 1080,
         Orientation(0, true, true), 100, 50, 0, 0},
        {"right and bottom, half-turned", Parameters(AlignRight | AlignBottom), 1920, 1080, Orientation(2), 100, 50, 0,
         0},
        {"left and top, turned: stored right and top", Parameters(AlignLeft | AlignTop), 1080, 1920, Orientation(1), 50,
         100, 1030, 0},
        {"as wide as the image", Parameters(AlignRight), 640, 480, {}, 640, 100, 0, 190},
        {"plain alignment without positions", Parameters(AlignLeft | AlignTop), 1000, 800, {}, 100, 100, 0, 0},
        {"exact position", Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.5), 1000, 800, {}, 750, 400, 250, 400},
        {"exact position, mirrored", Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.5), 1000, 800,
         Orientation(0, false, true), 100, 200, 650, 400},
        {"exact position, flipped", Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.5), 1000, 800,
         Orientation(0, true, false), 100, 200, 250, 200},
        // Shown 800 x 1000 (stored 1000 x 800, turned): 10% below the shown top is stored x 900,
        // so an overlay shown 200 high (stored 200 wide) starts at x 700; a quarter of the shown
        // width is stored y 200.
        {"exact position, turned", Parameters(AlignLeft | AlignTop, 1.0, 0.25, 0.1), 1000, 800, Orientation(1), 200,
         100, 700, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CmProbeOverlay overlay(c.parameters);
        const CmImage target = Picture(c.targetWidth, c.targetHeight, 1.0, c.orientation);
        // The prepared overlay is made directly in the target's orientation and at its final
        // stored size, so this test depends on the position calculation alone and not on scaling
        // or clipping.
        const SmPosition position = RegionOf(overlay, target, Picture(c.width, c.height, 1.0, c.orientation));
        EXPECT_EQ(c.x, position.x);
        EXPECT_EQ(c.y, position.y);
        EXPECT_EQ(c.width, position.width);
        EXPECT_EQ(c.height, position.height);
    }
}

// An exact position of zero and plain top-left alignment describe the same corner, so both must
// lead to the same stored pixel. The 300 x 100 overlay takes 30% of the 1000 columns but 12.5% of
// the 800 rows, so exchanged shares would give different positions.
TEST(BaseOverlayTransformation, ExactTopLeftIsTheTopLeftAlignmentInEveryOrientation)
{
    // An overlay whose share of the width differs from its share of the height shows a mix-up of
    // the two in turned orientations.
    const CmProbeOverlay aligned(Parameters(AlignLeft | AlignTop));
    const CmProbeOverlay exact(Parameters(AlignLeft | AlignTop, 1.0, 0.0, 0.0));
    for (uint32_t turns = 0; turns < 4; ++turns)
        for (int flips = 0; flips < 4; ++flips)
        {
            // Bit 0 of the counter flips and bit 1 mirrors, which together with the four turns
            // gives 16 combinations. Some of them describe the same orientation in different
            // forms, and these must agree as well.
            const SmImageOrientation orientation = Orientation(turns, (flips & 1) != 0, (flips & 2) != 0);
            SCOPED_TRACE(std::to_string(turns) + " turns, flips " + std::to_string(flips));
            const CmImage target = Picture(1000, 800, 1.0, orientation);
            const CmImage prepared = Picture(300, 100, 1.0, orientation);
            const SmPosition a = RegionOf(aligned, target, prepared);
            const SmPosition e = RegionOf(exact, target, prepared);
            EXPECT_EQ(a.x, e.x);
            EXPECT_EQ(a.y, e.y);
        }
}

// Placements outside the image pass the constructor, because the required flags are set, and are
// refused only when the region is cropped. With 1.5 the start lies at column 1500 of 1000; a
// negative share would start left of or above the image and becomes the largest value, which no
// crop accepts.
TEST(BaseOverlayTransformation, PositionsOutsideTheImageAreRefusedByTheCrop)
{
    const SmOverlayParameters outside[] = {
        Parameters(AlignLeft | AlignTop, 1.0, 1.5, 0.5),
        Parameters(AlignLeft | AlignTop, 1.0, -1.0, 0.5),
        Parameters(AlignLeft | AlignTop, 1.0, 0.5, -0.25),
        Parameters(AlignLeft | AlignTop, 1.0, std::nan(""), 0.5),
    };
    const CmImage target = Picture(1000, 800);
    for (const auto& parameters : outside)
    {
        const CmProbeOverlay overlay(parameters);
        // This call stands outside ExpectError, so the size has to be available without an
        // exception even for these positions. The size then feeds the prepared picture, which
        // leaves the crop as the only step expected to throw.
        const auto size = SizeOn(overlay, target, Picture(100, 100), true);
        ExpectError([&] { RegionOf(overlay, target, Picture(size.first, size.second)); },
                    "Clipping region is outside plane", 3, "NmMediaProcessing::ImImageMemoryAllocation::CmPlane::Crop");
    }
}

// An overlay wider than its image loses the columns away from its alignment. Of 300 columns, 200
// remain: right alignment drops the first 100, left alignment the last 100, and centring 50 on
// either side.
TEST(BaseOverlayTransformation, ScaledOverlayTakesTheImageOrientationAndKeepsItsAlignedPart)
{
    // Column x of the overlay holds x; 300 columns on a 200-wide image.
    CmImage picture = Picture(300, 20);
    // A pixel holds only the low byte of its column number, so column 299 is stored as 299 - 256 =
    // 43.
    const auto& plane = picture.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < 20; ++y)
        for (uint64_t x = 0; x < 300; ++x)
            plane.GetPixelAddress(x, y)[0] = static_cast<uint8_t>(x);
    const struct
    {
        uint32_t flags;
        SmImageOrientation orientation;
        uint8_t firstColumn; // of the stored prepared overlay
    } cases[] = {
        {AlignRight, {}, 100},
        {AlignLeft, {}, 0},
        {0, {}, 50},
        // Mirrored, the stored columns run backwards and the shown right part is stored on the
        // left: it starts with column 299 (its low byte 43).
        {AlignRight, Orientation(0, false, true), 43},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flags) + (c.orientation.m_mirrored ? " mirrored" : ""));
        // The overlay's own size, whatever the image's pixel aspect.
        const CmProbeOverlay overlay{Parameters(c.flags | IgnoreAspectRatio)};
        const CmImage target = Picture(200, 100, 1.5, c.orientation);
        // Mode 0 picks the nearest pixel instead of blending neighbours, and the overlay keeps its
        // own size here, so the column numbers survive and the first one shows exactly where the
        // clipping began.
        const CmImage prepared = overlay.CreateScaledOverlay(target, picture, 0);
        EXPECT_EQ(200u, prepared.GetWidth());
        EXPECT_EQ(20u, prepared.GetHeight());
        EXPECT_EQ(c.orientation, prepared.GetAttributes().m_orientation);
        EXPECT_EQ(1.5, prepared.GetAttributes().m_pixelAspectFactor1);
        EXPECT_EQ(c.firstColumn, Sample(prepared, 0, 0, 0));
        // A copy fresh from CreateScaledOverlay has to be accepted for the same target and
        // picture; otherwise an overlay would rebuild it for every image.
        EXPECT_TRUE(overlay.IsOverlayMatching(target, picture, prepared));
    }
}

// Size, orientation and pixel aspect decide whether a prepared copy can be kept. Orientations are
// compared by effect: a half turn moves a pixel to the opposite corner, and a flip plus a mirror
// moves it back, so Orientation(2, true, true) equals the upright one. The aspect may differ by
// about one pixel over the overlay: at 100 pixels, 0.995 is half a pixel off and still fits, while
// 0.98 is two pixels off and does not.
TEST(BaseOverlayTransformation, PreparedOverlayMatches)
{
    const CmProbeOverlay overlay{SmOverlayParameters()};
    const CmImage picture = Picture(100, 100);
    const CmImage target = Picture(640, 480);
    const struct
    {
        const char* name;
        CmImage prepared;
        bool matching;
    } cases[] = {
        {"fits", Picture(100, 100), true},
        {"nothing prepared", CmImage(), false},
        {"another size", Picture(100, 99), false},
        {"another orientation", Picture(100, 100, 1.0, Orientation(0, true)), false},
        {"the same orientation in another form", Picture(100, 100, 1.0, Orientation(2, true, true)), true},
        // One pixel's worth of the pixel aspect in a 100-pixel overlay: about 1%.
        {"prepared for slightly narrower pixels", Picture(100, 100, 0.995), true},
        {"prepared for narrower pixels", Picture(100, 100, 0.98), false},
        {"prepared for slightly wider pixels", Picture(100, 100, 1.005), true},
        {"prepared for wider pixels", Picture(100, 100, 1.02), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.matching, overlay.IsOverlayMatching(target, picture, c.prepared));
    }
    // Without the tolerance any pixel aspect of the prepared copy serves.
    const CmProbeOverlay ignoring{Parameters(IgnoreAspectRatio)};
    // Aspect 0.5 against 1.0 is far beyond the tolerance, but with IgnoreAspectRatio the pixel
    // shape has no influence on the size, so the copy still fits.
    EXPECT_TRUE(ignoring.IsOverlayMatching(target, picture, Picture(100, 100, 0.5)));

    // Picture and prepared copy would fit this target; only its two interleaved fields differ from
    // the cases above. The answer is an exception and not false, since rebuilding the copy would
    // not help.
    CmImage fields = Picture(640, 480);
    fields.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
    ExpectError([&] { overlay.IsOverlayMatching(fields, picture, Picture(100, 100)); },
                "Overlays cannot be placed on interlaced images", 2,
                "NmMediaProcessing::CmBaseOverlayTransformation::IsOverlayMatching");
}
