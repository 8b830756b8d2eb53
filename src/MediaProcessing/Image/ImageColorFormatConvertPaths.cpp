/*
 * Converts between the RGB formats and Gray or planar YCbCr by looking up a path and then running
 * it. A path is either a detour through another format, a set of primitives for the main area,
 * row, column and corner pixel, or one primitive for the whole 4:4:4 picture. The two member
 * functions at the end check the sub-colour format, fetch the path, follow a detour with Via or
 * allocate the destination, and run the primitives. Paths are chosen before allocation, so a pair
 * without a path throws with the destination untouched.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ColorConversionSteps.h"
#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "Platform/Ipp/IppiChannels.h"
#include "Platform/Ipp/IppiColorConversion.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

// The conversions between the RGB formats and Gray or planar YCbCr: which primitive does the
// arithmetic for each pair and sub-colour format, which pairs go through another format first.

namespace NmMediaProcessing
{
using namespace NmColorFormatGroups;
using namespace NmColorConversion;
using NmError::CmIntegrityError;
using H = CmImageBufferHelpers;

namespace
{
// --- the primitives in the two shapes the steps call ---

template <auto F> IppStatus Planar444(const Ipp8u* s, int ss, Ipp8u* const d[3], const int ds[3], IppiSize z)
{
    // The primitive takes one step for all three planes, so ds[0] must hold for planes 1 and 2 as
    // well. SharesOneStep guards this before the call.
    return F(s, ss, d, ds[0], z);
}

// Gives a one-plane primitive the three-plane signature, so Gray can use the same step machinery;
// only entry 0 of the plane and step arrays is read.
template <auto F> IppStatus ToGray(const Ipp8u* s, int ss, Ipp8u* const d[3], const int ds[3], IppiSize z)
{
    return F(s, ss, d[0], ds[0], z);
}

// A planar 4:4:4 primitive on one packed pixel, its three bytes taken as three planes.
template <auto F> IppStatus PixelToPlanar(const Ipp8u* s, int ss, Ipp8u* const d[3], const int ds[3], IppiSize z)
{
    // Works only for a size of one pixel, where packed bytes and planes coincide. On a wider area
    // s + 1 would run on through green, blue and the next red. A fourth byte is simply not read.
    const Ipp8u* planes[3] = {s, s + 1, s + 2};
    return F(planes, ss, d, ds[0], z);
}

template <auto F> IppStatus Opaque(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    // The last argument is the alpha value the primitive writes into each pixel.
    return F(s, ss, d, ds, z, 255);
}

// The primitive that takes its chroma planes as Cr, Cb.
template <auto F> IppStatus OpaqueCrCb(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    const Ipp8u* planes[3] = {s[0], s[2], s[1]};
    // The steps are reordered together with the planes, since the two chroma planes may have
    // different strides.
    const int steps[3] = {ss[0], ss[2], ss[1]};
    return F(planes, steps, d, ds, z, 255);
}

// Like Planar444 in the other direction: ss[0] stands for all three source planes, so sources with
// unequal steps must be copied first.
template <auto F> IppStatus Packed444(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    return F(s, ss[0], d, ds, z);
}

template <auto F> IppStatus Opaque444(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    return F(s, ss[0], d, ds, z, 255);
}

template <auto F> IppStatus PixelToPacked(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    // Writes three bytes of one pixel and leaves a fourth byte alone. This is why an odd corner of
    // a target with alpha needs its alpha set separately.
    Ipp8u* planes[3] = {d, d + 1, d + 2};
    return F(s, ss[0], planes, ds, z);
}

// Reads the luma plane only, so the chroma entries may be unset.
template <auto F> IppStatus FromGray(const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize z)
{
    return F(s[0], ss[0], d, ds, z);
}

// --- the tables ---

constexpr bool Swap = true;
// Keep and Swap tell whether red and blue must be exchanged for the primitive. The flag belongs to
// each table entry, because primitives within one set may expect different channel orders.
constexpr bool Keep = false;

template <class Function> SmPrimitive<Function> P(Function function, bool swap)
{
    return SmPrimitive<Function>{function, swap};
}

// The four entries cover the main area, a last odd row, a last odd column and the single pixel
// where those two meet.
template <class Function>
SmSteps<Function> Steps(SmPrimitive<Function> main, SmPrimitive<Function> row, SmPrimitive<Function> column,
                        SmPrimitive<Function> pixel)
{
    return SmSteps<Function>{main, row, column, pixel};
}

// One primitive as main, row and column.
template <class Function> SmSteps<Function> Same(SmPrimitive<Function> main, SmPrimitive<Function> pixel)
{
    // Suits formats whose rows do not share chroma, such as 4:2:2 and Gray: an odd last row can
    // then use the main primitive.
    return SmSteps<Function>{main, main, main, pixel};
}

// Pixel layouts of the RGB formats: red or blue first, three or four bytes.
enum class EmLayout
{
    // The order is relied upon: ForwardTo422, ForwardTo444 and ForwardToGray index their tables
    // with the enumerator's value. Moving an enumerator without the tables would silently select
    // the wrong primitive.
    Rgb,
    Bgr,
    Rgbx,
    Bgrx,
};

// Knows no failure: a format that is neither four-byte nor blue first comes out as Rgb. Callers
// pass only formats that Execute has found to be in the RGB group.
EmLayout LayoutOf(uint32_t format)
{
    if (IsFourByte(format))
        return IsBlueFirst(format) ? EmLayout::Bgrx : EmLayout::Rgbx;
    return IsBlueFirst(format) ? EmLayout::Bgr : EmLayout::Rgb;
}

struct SmVia
{
    // NoColorFormat means that there is no detour; the member functions test this value before
    // they look at the steps.
    uint32_t format = NoColorFormat;
    uint32_t subColorFormat = NotApplicable;
};

struct SmForwardPath
{
    // A default path is not found, so a table function refuses a combination simply by returning
    // an empty path.
    bool found = false;
    SmVia via;
    bool whole = false;         // one primitive for the picture, planes of one step (4:4:4)
    bool alignedSource = false; // source rows on a 32-byte row alignment
    SmSteps<ToPlanar> steps;
};

struct SmInversePath
{
    bool found = false;
    SmVia via;
    bool whole = false;
    bool opaque = false; // main, row and column write alpha 255
    SmSteps<ToPacked> steps;
};

// The flag of this overload is about the source rows, while the flag of the ToPacked overload is
// about alpha. The type of the steps selects the overload.
SmForwardPath Direct(SmSteps<ToPlanar> steps, bool alignedSource = false)
{
    SmForwardPath path;
    path.found = true;
    path.alignedSource = alignedSource;
    path.steps = steps;
    return path;
}

SmForwardPath Whole(SmPrimitive<ToPlanar> primitive)
{
    // Only the main entry is filled, so a path marked whole must be run by the ConvertWhole
    // functions and not by the stepwise ones.
    SmForwardPath path;
    path.found = true;
    path.whole = true;
    path.steps.main = primitive;
    return path;
}

// Leaves the steps empty, so the detour has to be followed before any step is run. NotApplicable
// suits an RGB intermediate; for a YCbCr one it means that the sub-colour format is not given.
template <class Path> Path Through(uint32_t format, uint32_t subColorFormat = NotApplicable)
{
    Path path;
    path.found = true;
    path.via = SmVia{format, subColorFormat};
    return path;
}

SmInversePath Direct(SmSteps<ToPacked> steps, bool opaque = false)
{
    SmInversePath path;
    path.found = true;
    path.opaque = opaque;
    path.steps = steps;
    return path;
}

SmInversePath Whole(SmPrimitive<ToPacked> primitive, bool opaque = false)
{
    SmInversePath path;
    path.found = true;
    path.whole = true;
    path.opaque = opaque;
    path.steps.main = primitive;
    return path;
}

SmForwardPath ForwardTo420(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    // The row entries use 4:2:2 primitives: a single last row has no second row to share chroma
    // with, and its chroma is halved only in width. The pixel primitive expects red first, so
    // blue-first layouts swap there even when their main primitive does not.
    if (sub == JFIF)
    {
        const auto pixel = &PixelToPlanar<ippiRGBToYCbCr_JPEG_8u_P3R>;
        switch (layout)
        {
        case L::Rgb:
            return Direct(Steps(P(ippiRGBToYCbCr420_JPEG_8u_C3P3R, Keep), P(ippiRGBToYCbCr422_JPEG_8u_C3P3R, Keep),
                                P(ippiRGBToYCbCr420_JPEG_8u_C3P3R, Keep), P(pixel, Keep)));
        case L::Bgr:
            return Direct(Steps(P(ippiBGRToYCbCr420_JPEG_8u_C3P3R, Keep), P(ippiBGRToYCbCr422_JPEG_8u_C3P3R, Keep),
                                P(ippiBGRToYCbCr420_JPEG_8u_C3P3R, Keep), P(pixel, Swap)));
        case L::Rgbx:
            // Of the forward paths, this is the only one that asks for source rows on a 32-byte
            // alignment; PerformConversionRGBToYCbCr makes an aligned copy when the source lacks
            // them.
            return Direct(Steps(P(ippiRGBToYCbCr420_JPEG_8u_C4P3R, Keep), P(ippiRGBToYCbCr422_JPEG_8u_C4P3R, Keep),
                                P(ippiRGBToYCbCr420_JPEG_8u_C4P3R, Keep), P(pixel, Keep)),
                          true);
        case L::Bgrx:
            return Direct(Steps(P(ippiRGBToYCbCr420_JPEG_8u_C4P3R, Swap), P(ippiRGBToYCbCr422_JPEG_8u_C4P3R, Swap),
                                P(ippiRGBToYCbCr420_JPEG_8u_C4P3R, Swap), P(pixel, Swap)));
        }
    }
    if (sub == BT601)
    {
        const auto pixel = &PixelToPlanar<ippiRGBToYCbCr_8u_P3R>;
        switch (layout)
        {
        case L::Rgb:
            // The main primitive takes red first and the row and column primitives take blue
            // first, so the swap flags differ within this one set.
            return Direct(Steps(P(ippiRGBToYCbCr420_8u_C3P3R, Keep), P(ippiBGRToYCbCr422_8u_C3P3R, Swap),
                                P(ippiBGRToYCbCr420_8u_C3P3R, Swap), P(pixel, Keep)));
        case L::Bgr:
            return Direct(Steps(P(ippiBGRToYCbCr420_8u_C3P3R, Keep), P(ippiBGRToYCbCr422_8u_C3P3R, Keep),
                                P(ippiBGRToYCbCr420_8u_C3P3R, Keep), P(pixel, Swap)));
        case L::Rgbx:
            return Direct(Steps(P(ippiBGRToYCbCr420_8u_AC4P3R, Swap), P(ippiBGRToYCbCr422_8u_AC4P3R, Swap),
                                P(ippiBGRToYCbCr420_8u_AC4P3R, Swap), P(pixel, Keep)));
        case L::Bgrx:
            return Direct(Steps(P(ippiBGRToYCbCr420_8u_AC4P3R, Keep), P(ippiBGRToYCbCr422_8u_AC4P3R, Keep),
                                P(ippiBGRToYCbCr420_8u_AC4P3R, Keep), P(pixel, Swap)));
        }
    }
    if (sub == FullRange)
    {
        // The detour below keeps the channel order and only drops the fourth byte. The second pass
        // arrives with a three-byte source and finds the direct path, so the detour ends after one
        // round.
        const bool swap = layout == L::Bgr;
        if (layout == L::Rgb || layout == L::Bgr)
            return Direct(Steps(P(ippiRGBToYUV420_8u_C3P3R, swap), P(ippiRGBToYUV422_8u_C3P3R, swap),
                                P(ippiRGBToYUV420_8u_C3P3R, swap), P(&PixelToPlanar<ippiRGBToYUV_8u_P3R>, swap)));
        return Through<SmForwardPath>(layout == L::Rgbx ? RGB24 : BGR24);
    }
    return {};
}

SmForwardPath ForwardTo422(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    const bool blue = layout == L::Bgr || layout == L::Bgrx;
    if (sub == JFIF)
    {
        // The entries follow the order of EmLayout: Rgb, Bgr, Rgbx, Bgrx. Each primitive fits its
        // layout, so main keeps the order and only the red-first pixel primitive may need a swap.
        const ToPlanar main[] = {ippiRGBToYCbCr422_JPEG_8u_C3P3R, ippiBGRToYCbCr422_JPEG_8u_C3P3R,
                                 ippiRGBToYCbCr422_JPEG_8u_C4P3R, ippiBGRToYCbCr422_JPEG_8u_C4P3R};
        return Direct(
            Same(P(main[static_cast<int>(layout)], Keep), P(&PixelToPlanar<ippiRGBToYCbCr_JPEG_8u_P3R>, blue)));
    }
    if (sub == BT601)
    {
        // For Rgbx the blue-first four-byte primitive is used with a swap, while the other three
        // layouts have a primitive of their own order.
        const SmPrimitive<ToPlanar> main[] = {P(ippiRGBToYCbCr422_8u_C3P3R, Keep), P(ippiBGRToYCbCr422_8u_C3P3R, Keep),
                                              P(ippiBGRToYCbCr422_8u_AC4P3R, Swap),
                                              P(ippiBGRToYCbCr422_8u_AC4P3R, Keep)};
        return Direct(Same(main[static_cast<int>(layout)], P(&PixelToPlanar<ippiRGBToYCbCr_8u_P3R>, blue)));
    }
    if (sub == FullRange)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Direct(Same(P(ippiRGBToYUV422_8u_C3P3R, blue), P(&PixelToPlanar<ippiRGBToYUV_8u_P3R>, blue)));
        return Through<SmForwardPath>(layout == L::Rgbx ? RGB24 : BGR24);
    }
    return {};
}

SmForwardPath ForwardTo444(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    // Without subsampling there is no chroma to share between rows or columns, so odd sizes need
    // no special steps and one primitive covers the picture.
    if (sub == JFIF)
    {
        const ToPlanar main[] = {&Planar444<ippiRGBToYCbCr_JPEG_8u_C3P3R>, &Planar444<ippiBGRToYCbCr_JPEG_8u_C3P3R>,
                                 &Planar444<ippiRGBToYCbCr_JPEG_8u_C4P3R>, &Planar444<ippiBGRToYCbCr_JPEG_8u_C4P3R>};
        return Whole(P(main[static_cast<int>(layout)], Keep));
    }
    if (sub == BT601)
    {
        const bool four = layout == L::Rgbx || layout == L::Bgrx;
        return Whole(P(four ? &Planar444<ippiRGBToYCbCr_8u_AC4P3R> : &Planar444<ippiRGBToYCbCr_8u_C3P3R>,
                       layout == L::Bgr || layout == L::Bgrx));
    }
    if (sub == FullRange)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Whole(P(&Planar444<ippiRGBToYUV_8u_C3P3R>, layout == L::Bgr));
        // Bgrx also goes to RGB24, so its channels are already exchanged by the time the second
        // pass runs, and that pass needs no swap.
        return Through<SmForwardPath>(RGB24);
    }
    return {};
}

SmForwardPath ForwardToGray(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    const bool blue = layout == L::Bgr || layout == L::Bgrx;
    const auto pixel = P(&ToGray<ippiRGBToGray_8u_C3C1R>, blue);
    // BT601 luma lies between 16 and 235, while ippiRGBToGray writes the full range: white would
    // become 255 instead of 235. The 4:2:0 step applies the right matrix, and its luma then
    // becomes the gray plane.
    if (sub == BT601)
        return Through<SmForwardPath>(YCbCr420_Planar, BT601);
    if (sub == JFIF)
    {
        // Only the three-byte layouts use the JPEG luma primitives here; both four-byte layouts
        // share ippiRGBToGray, with a swap for Bgrx.
        const SmPrimitive<ToPlanar> main[] = {
            P(&ToGray<ippiRGBToY_JPEG_8u_C3C1R>, Keep), P(&ToGray<ippiBGRToY_JPEG_8u_C3C1R>, Keep),
            P(&ToGray<ippiRGBToGray_8u_AC4C1R>, Keep), P(&ToGray<ippiRGBToGray_8u_AC4C1R>, Swap)};
        return Direct(Same(main[static_cast<int>(layout)], pixel));
    }
    if (sub == FullRange)
    {
        const bool four = layout == L::Rgbx || layout == L::Bgrx;
        return Direct(Same(P(four ? &ToGray<ippiRGBToGray_8u_AC4C1R> : &ToGray<ippiRGBToGray_8u_C3C1R>, blue), pixel));
    }
    return {};
}

// A target outside these four gives an empty path, which the caller turns into an exception.
SmForwardPath ForwardPath(uint32_t source, uint32_t target, uint32_t sub)
{
    const EmLayout layout = LayoutOf(source);
    switch (target)
    {
    case YCbCr420_Planar: return ForwardTo420(layout, sub);
    case YCbCr422_Planar: return ForwardTo422(layout, sub);
    case YCbCr444_Planar: return ForwardTo444(layout, sub);
    case Gray: return ForwardToGray(layout, sub);
    default: return {};
    }
}

// The pixel primitive of a matrix; blue-first targets swap.
SmPrimitive<ToPacked> InversePixel(uint32_t sub, bool blue)
{
    // An unknown sub-colour format also lands in the default case, but the InverseFrom functions
    // that call this then return an empty path, so the primitive is not used.
    switch (sub)
    {
    case JFIF: return P(&PixelToPacked<ippiYCbCrToRGB_JPEG_8u_P3R>, blue);
    case BT601: return P(&PixelToPacked<ippiYCbCrToRGB_8u_P3R>, blue);
    default: return P(&PixelToPacked<ippiYUVToRGB_8u_P3R>, blue);
    }
}

SmInversePath InverseFrom420(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    const bool blue = layout == L::Bgr || layout == L::Bgrx;
    const SmPrimitive<ToPacked> pixel = InversePixel(sub, blue);
    // Marks the row entry as empty for the four-byte BT601 targets, which are given no 4:2:2
    // primitive. ConvertToPacked must therefore go on accepting steps without a row primitive.
    const SmPrimitive<ToPacked> none{};
    if (sub == JFIF)
    {
        if (layout == L::Rgb)
            return Direct(Steps(P(ippiYCbCr420ToRGB_JPEG_8u_P3C3R, Keep), P(ippiYCbCr422ToRGB_JPEG_8u_P3C3R, Keep),
                                P(ippiYCbCr420ToRGB_JPEG_8u_P3C3R, Keep), pixel));
        if (layout == L::Bgr)
            return Direct(Steps(P(ippiYCbCr420ToBGR_JPEG_8u_P3C3R, Keep), P(ippiYCbCr422ToBGR_JPEG_8u_P3C3R, Keep),
                                P(ippiYCbCr420ToBGR_JPEG_8u_P3C3R, Keep), pixel));
        // The three-byte intermediate has the target's channel order, so the second pass only
        // widens the pixels and sets alpha where the target has it.
        return Through<SmInversePath>(layout == L::Rgbx ? RGB24 : BGR24);
    }
    if (sub == BT601)
    {
        switch (layout)
        {
        case L::Rgb:
            return Direct(Steps(P(ippiYCbCr420ToRGB_8u_P3C3R, Keep), P(ippiYCbCr422ToRGB_8u_P3C3R, Keep),
                                P(ippiYCbCr420ToRGB_8u_P3C3R, Keep), pixel));
        case L::Bgr:
            return Direct(Steps(P(ippiYCbCr420ToBGR_8u_P3C3R, Keep), P(ippiYCbCr422ToRGB_8u_P3C3R, Swap),
                                P(ippiYCbCr420ToBGR_8u_P3C3R, Keep), pixel));
        case L::Rgbx:
        {
            // The primitive wants Cr before Cb; OpaqueCrCb exchanges the planes, so no swap of red
            // and blue is needed as well.
            const auto main = P(&OpaqueCrCb<ippiYCrCb420ToRGB_8u_P3C4R>, Keep);
            return Direct(Steps(main, none, main, pixel), true);
        }
        case L::Bgrx:
        {
            const auto main = P(&Opaque<ippiYCbCr420ToBGR_8u_P3C4R>, Keep);
            return Direct(Steps(main, none, main, pixel), true);
        }
        }
    }
    if (sub == FullRange)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Direct(Steps(P(ippiYUV420ToRGB_8u_P3C3R, blue), P(ippiYUV422ToRGB_8u_P3C3R, blue),
                                P(ippiYUV420ToRGB_8u_P3C3R, blue), pixel));
        // Both four-byte layouts go through BGR24, so for Rgbx the second pass also exchanges red
        // and blue.
        return Through<SmInversePath>(BGR24);
    }
    return {};
}

SmInversePath InverseFrom422(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    const bool blue = layout == L::Bgr || layout == L::Bgrx;
    const SmPrimitive<ToPacked> pixel = InversePixel(sub, blue);
    if (sub == JFIF)
    {
        if (layout == L::Rgb)
            return Direct(Same(P(ippiYCbCr422ToRGB_JPEG_8u_P3C3R, Keep), pixel));
        if (layout == L::Bgr)
            return Direct(Same(P(ippiYCbCr422ToBGR_JPEG_8u_P3C3R, Keep), pixel));
        return Through<SmInversePath>(BGR24);
    }
    if (sub == BT601)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Direct(Same(P(ippiYCbCr422ToRGB_8u_P3C3R, blue), pixel));
        return Through<SmInversePath>(layout == L::Rgbx ? RGB24 : BGR24);
    }
    if (sub == FullRange)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Direct(Same(P(ippiYUV422ToRGB_8u_P3C3R, blue), pixel));
        // The only 4:2:2 path that writes four-byte pixels directly. Its pixel primitive writes
        // three bytes, so the corner of an odd by odd picture still lacks alpha.
        return Direct(Same(P(&Opaque<ippiYUV422ToRGB_8u_P3C4R>, blue), pixel), true);
    }
    return {};
}

SmInversePath InverseFrom444(EmLayout layout, uint32_t sub)
{
    using L = EmLayout;
    if (sub == JFIF)
    {
        switch (layout)
        {
        case L::Rgb: return Whole(P(&Packed444<ippiYCbCrToRGB_JPEG_8u_P3C3R>, Keep));
        case L::Bgr: return Whole(P(&Packed444<ippiYCbCrToBGR_JPEG_8u_P3C3R>, Keep));
        case L::Rgbx: return Whole(P(&Opaque444<ippiYCbCrToRGB_JPEG_8u_P3C4R>, Keep), true);
        case L::Bgrx: return Whole(P(&Opaque444<ippiYCbCrToBGR_JPEG_8u_P3C4R>, Keep), true);
        }
    }
    if (sub == BT601)
    {
        switch (layout)
        {
        // The primitive writes blue first, so the swap belongs to the red-first target here, the
        // reverse of most entries.
        case L::Rgb: return Whole(P(&Packed444<ippiYCbCrToBGR_8u_P3C3R>, Swap));
        case L::Bgr: return Whole(P(&Packed444<ippiYCbCrToBGR_8u_P3C3R>, Keep));
        case L::Rgbx: return Whole(P(&Opaque444<ippiYCbCrToRGB_8u_P3C4R>, Keep), true);
        case L::Bgrx: return Whole(P(&Opaque444<ippiYCbCrToBGR_8u_P3C4R>, Keep), true);
        }
    }
    if (sub == FullRange)
    {
        if (layout == L::Rgb || layout == L::Bgr)
            return Whole(P(&Packed444<ippiYUVToRGB_8u_P3C3R>, layout == L::Bgr));
        return Through<SmInversePath>(layout == L::Rgbx ? RGB24 : BGR24);
    }
    return {};
}

SmInversePath InverseFromGray(EmLayout layout, uint32_t sub)
{
    // Gray gives three equal channels, so RGB24 serves both four-byte layouts. The test comes
    // before the BT601 one, so a BT601 source takes two detours: first RGB24, and on the way there
    // 4:2:0.
    if (layout == EmLayout::Rgbx || layout == EmLayout::Bgrx)
        return Through<SmInversePath>(RGB24);
    // BT601 gray must be stretched, black from 16 to 0 and white from 235 to 255, which plain
    // duplication would not do. The other sub-colour formats are full range, so below each gray
    // value is just written three times.
    if (sub == BT601)
        return Through<SmInversePath>(YCbCr420_Planar);
    const auto dup = P(&FromGray<ippiDup_8u_C1C3R>, Keep);
    return Direct(Same(dup, dup));
}

// Gray sources always get a path, whatever the sub-colour format; unknown values are stopped by
// the check at the start of PerformConversionYCbCrToRGB.
SmInversePath InversePath(uint32_t source, uint32_t target, uint32_t sub)
{
    const EmLayout layout = LayoutOf(target);
    switch (source)
    {
    case YCbCr420_Planar: return InverseFrom420(layout, sub);
    case YCbCr422_Planar: return InverseFrom422(layout, sub);
    case YCbCr444_Planar: return InverseFrom444(layout, sub);
    case Gray: return InverseFromGray(layout, sub);
    default: return {};
    }
}

bool SharesOneStep(const ImImageMemoryAllocation& allocation)
{
    // Plane 0 is the reference because the 4:4:4 wrappers pass its step for all planes. An image
    // with a single plane passes trivially.
    const uint64_t step = allocation.GetPlane(0).GetRowStride();
    for (uint64_t i = 1; i < allocation.GetNumberOfPlanes(); ++i)
        if (allocation.GetPlane(i).GetRowStride() != step)
            return false;
    return true;
}
} // namespace

void CmImageColorFormatConvert::PerformConversionRGBToYCbCr(const CmImage& source, CmImage& destination)
{
    if (source.GetAttributes().m_subColorFormat != NotApplicable)
        throw CmIntegrityError(QM_LOCATION, "Sub-color-format must be set to NotApplicable for RGB/BGR image types", 0);
    const color_format_t f = source.GetColorFormat();
    const auto t = static_cast<color_format_t>(m_colorFormat);
    const SmForwardPath path = ForwardPath(f, t, m_subColorFormat);
    // Refused before anything is allocated: an unknown sub-colour format has no matrix.
    if (!path.found)
        throw CmIntegrityError(QM_LOCATION, "Unable to convert from the given RGB format to the given YCbCr format", 0);
    if (path.via.format != NoColorFormat)
    {
        // Alignment 0 is enough for the intermediate image; the converter's own alignment is
        // applied when the second step allocates the destination.
        Via(path.via.format, path.via.subColorFormat, 0, source, destination);
        return;
    }
    if (path.alignedSource && !H::HasMinimalRowStrides(source.Allocator(), 32))
    {
        // Same format, so this is a plain copy into aligned rows: 5 four-byte pixels take 20 bytes
        // and get a stride of 32. The second pass then meets the test above and goes on to
        // allocate.
        Via(f, NotApplicable, 32, source, destination);
        return;
    }
    destination.Allocate(source.GetWidth(), source.GetHeight(), t, m_rowAlignment);
    destination.CopyAttributes(source);
    // Set after CopyAttributes, so that the target's sub-colour format stands whatever the source
    // carried.
    destination.GetAttributes().m_subColorFormat = static_cast<color_subformat_t>(m_subColorFormat);
    const auto work = [this](uint64_t size) { return Work(size); };
    const ImImageMemoryAllocation::CmPlane& packed = source.Allocator().GetPlane(0);
    if (!path.whole)
    {
        ConvertToPlanar(path.steps, packed, destination.Allocator(), work);
        return;
    }
    if (SharesOneStep(destination.Allocator()))
    {
        ConvertWholeToPlanar(path.steps.main, packed, destination.Allocator(), work);
        return;
    }
    // With unequal steps the primitive would write planes 1 and 2 at the wrong offsets, so the
    // picture is made in a fresh image and assigned. This relies on a fresh 4:4:4 allocation
    // giving its planes one step.
    CmImage temporary;
    temporary.Allocate(source.GetWidth(), source.GetHeight(), t, m_rowAlignment);
    ConvertWholeToPlanar(path.steps.main, packed, temporary.Allocator(), work);
    // The destination already carries the final attributes, including the new sub-colour format,
    // so they are taken from there and not from the source.
    temporary.CopyAttributes(destination);
    destination = temporary;
}

void CmImageColorFormatConvert::PerformConversionYCbCrToRGB(const CmImage& source, CmImage& destination)
{
    // The matrix follows the source's sub-colour format; the converter's own is NotApplicable for
    // RGB targets.
    const uint32_t sub = source.GetAttributes().m_subColorFormat;
    if (sub != JFIF && sub != BT601 && sub != FullRange)
        throw CmIntegrityError(QM_LOCATION, "Sub-color-format must not be set to NotApplicable for YCbCr images", 0);
    const color_format_t f = source.GetColorFormat();
    const auto t = static_cast<color_format_t>(m_colorFormat);
    if (f == YCbCr444_Planar && !SharesOneStep(source.Allocator()))
    {
        // Packed444 and its relatives pass one step for all planes, so the source is first copied
        // into a new allocation. The recursive call ends because the copy's planes share a step.
        CmImage copy;
        copy.Allocate(source.GetWidth(), source.GetHeight(), f, 0);
        H::CopyAllocatorContents(source.Allocator(), copy.Allocator());
        copy.CopyAttributes(source);
        // Four-byte targets go to 24 bits in the same channel order first, and this converter then
        // adds the fourth byte.
        if (IsFourByte(t))
            Via(IsBlueFirst(t) ? BGR24 : RGB24, NotApplicable, 0, copy, destination);
        else
            PerformConversionYCbCrToRGB(copy, destination);
        return;
    }
    const SmInversePath path = InversePath(f, t, sub);
    if (!path.found)
        throw CmIntegrityError(QM_LOCATION, "Unable to convert from the given YCbCr format to the given RGB format", 0);
    if (path.via.format != NoColorFormat)
    {
        Via(path.via.format, path.via.subColorFormat, 0, source, destination);
        return;
    }
    const uint64_t w = source.GetWidth();
    const uint64_t h = source.GetHeight();
    destination.Allocate(w, h, t, m_rowAlignment);
    destination.CopyAttributes(source);
    // RGB images must carry NotApplicable: PerformConversionRGB throws on anything else, which
    // would break the second step of the detours through RGB24 and BGR24.
    destination.GetAttributes().m_subColorFormat = NotApplicable;
    const ImImageMemoryAllocation::CmWriteablePlane& packed = destination.Allocator().GetWriteablePlane(0);
    if (path.whole)
        ConvertWholeToPacked(path.steps.main, source.Allocator(), packed);
    else
        ConvertToPacked(path.steps, source.Allocator(), packed, [this](uint64_t size) { return Work(size); });
    // Only an odd corner is left without alpha by primitives that write it.
    const bool opaque = path.opaque && (path.whole || w % 2 == 0 || h % 2 == 0);
    // A 5 x 3 picture has an odd corner, written by the three-byte pixel primitive, so alpha is
    // set for the whole image. A 6 x 3 picture has none, and a whole path writes every pixel
    // itself, so both skip this pass.
    if (HasAlpha(t) && !opaque)
        H::SetAlphaChannel(destination.Allocator(), 255);
}
} // namespace NmMediaProcessing
