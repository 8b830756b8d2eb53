/*
 * Routes border replication, box filtering and solid filling to the IPP primitive that matches how
 * a plane's pixels lie in memory. GetDescriptor picks one of four stateless implementations from
 * the pixel stride and channel count, and the caller then works through the ImIPPDescriptor
 * interface without caring about the layout. Each method makes a single IPP call and hands its
 * status to Checked, so an error leaves as an exception while success and warnings come back as
 * the return value.
 */
#include "MediaProcessing/Utilities/Masking/IPPDescriptor.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/IPP/IPPError.h"
#include "Platform/Ipp/IppiCopy.h"
#include "Platform/Ipp/IppiFilter.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
IppStatus Checked(IppStatus status)
{
    // IPP reports errors as negative statuses, success as zero and warnings as positive values, so
    // a warning does not throw and still reaches the caller.
    if (status < 0)
        NmIPP::ThrowIPPStatus(status);
    return status;
}
} // namespace

IppStatus IPPDescriptorOneChannel::CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize,
                                                       Ipp8u* destination, int destinationStep,
                                                       IppiSize destinationSize, int topBorder, int leftBorder) const
{
    // The bottom and right borders are not passed; they follow from the sizes. A 4 x 3 source in
    // an 8 x 7 destination with both borders 2 leaves 8 - 4 - 2 = 2 columns on the right and 7 - 3
    // - 2 = 2 rows below. A destination too small for the source plus its top and left borders is
    // an IPP error and so throws.
    return Checked(ippiCopyReplicateBorder_8u_C1R(source, sourceStep, sourceSize, destination, destinationStep,
                                                  destinationSize, topBorder, leftBorder));
}

IppStatus IPPDescriptorOneChannel::FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination,
                                             int destinationStep, IppiSize size, IppiSize maskSize,
                                             IppiPoint anchor) const
{
    // The size is that of the destination region, and IPP reads beyond it in the source without
    // checking. With a 3 x 3 mask anchored at (1, 1), a 10 x 10 region needs 12 x 12 readable
    // source pixels, with the source pointer one row and one column inside them.
    return Checked(ippiFilterBox_8u_C1R(source, sourceStep, destination, destinationStep, size, maskSize, anchor));
}

IppStatus IPPDescriptorOneChannel::Set(Ipp8u first, Ipp8u, Ipp8u, Ipp8u, Ipp8u* destination, int destinationStep,
                                       IppiSize size) const
{
    return Checked(ippiSet_8u_C1R(first, destination, destinationStep, size));
}

IppStatus IPPDescriptorThreeChannel::CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize,
                                                         Ipp8u* destination, int destinationStep,
                                                         IppiSize destinationSize, int topBorder, int leftBorder) const
{
    // Steps count bytes while sizes and borders count pixels: a row 10 pixels wide takes 30 bytes
    // here, plus any padding the step includes.
    return Checked(ippiCopyReplicateBorder_8u_C3R(source, sourceStep, sourceSize, destination, destinationStep,
                                                  destinationSize, topBorder, leftBorder));
}

IppStatus IPPDescriptorThreeChannel::FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination,
                                               int destinationStep, IppiSize size, IppiSize maskSize,
                                               IppiPoint anchor) const
{
    return Checked(ippiFilterBox_8u_C3R(source, sourceStep, destination, destinationStep, size, maskSize, anchor));
}

IppStatus IPPDescriptorThreeChannel::Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u, Ipp8u* destination,
                                         int destinationStep, IppiSize size) const
{
    // The multi-channel fills take the pixel by address, one byte per channel in memory order.
    const Ipp8u value[3] = {first, second, third};
    return Checked(ippiSet_8u_C3R(value, destination, destinationStep, size));
}

IppStatus IPPDescriptorThreeChannelAlpha::CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize,
                                                              Ipp8u* destination, int destinationStep,
                                                              IppiSize destinationSize, int topBorder,
                                                              int leftBorder) const
{
    // The AC4 variants step over four bytes per pixel but skip the fourth, so in a newly allocated
    // destination that byte stays undefined after this call.
    return Checked(ippiCopyReplicateBorder_8u_AC4R(source, sourceStep, sourceSize, destination, destinationStep,
                                                   destinationSize, topBorder, leftBorder));
}

IppStatus IPPDescriptorThreeChannelAlpha::FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination,
                                                    int destinationStep, IppiSize size, IppiSize maskSize,
                                                    IppiPoint anchor) const
{
    return Checked(ippiFilterBox_8u_AC4R(source, sourceStep, destination, destinationStep, size, maskSize, anchor));
}

IppStatus IPPDescriptorThreeChannelAlpha::Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u, Ipp8u* destination,
                                              int destinationStep, IppiSize size) const
{
    // Three values are enough although a pixel takes four bytes, because the AC4 fill has no value
    // for the fourth.
    const Ipp8u value[3] = {first, second, third};
    return Checked(ippiSet_8u_AC4R(value, destination, destinationStep, size));
}

IppStatus IPPDescriptorFourChannel::CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize,
                                                        Ipp8u* destination, int destinationStep,
                                                        IppiSize destinationSize, int topBorder, int leftBorder) const
{
    return Checked(ippiCopyReplicateBorder_8u_C4R(source, sourceStep, sourceSize, destination, destinationStep,
                                                  destinationSize, topBorder, leftBorder));
}

IppStatus IPPDescriptorFourChannel::FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination,
                                              int destinationStep, IppiSize size, IppiSize maskSize,
                                              IppiPoint anchor) const
{
    // The fourth byte is averaged like the other three, so its values are blurred across cell
    // edges too.
    return Checked(ippiFilterBox_8u_C4R(source, sourceStep, destination, destinationStep, size, maskSize, anchor));
}

IppStatus IPPDescriptorFourChannel::Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u, Ipp8u* destination,
                                        int destinationStep, IppiSize size) const
{
    // The four bytes in memory order, whatever the processor's byte order.
    const Ipp8u bytes[4] = {first, second, third, 255};
    Ipp32s value = 0;
    // Copying the bytes keeps their order through the integer: 10, 20, 30 become the bytes 10, 20,
    // 30, 255 in value, and the fill stores them back in that same order. Building the number with
    // shifts would tie the result to one byte order.
    std::memcpy(&value, bytes, sizeof value);
    // One 32-bit element covers one whole pixel, so the size in pixels needs no scaling, and the
    // step stays in bytes despite the cast.
    return Checked(ippiSet_32s_C1R(value, reinterpret_cast<Ipp32s*>(destination), destinationStep, size));
}

std::unique_ptr<ImIPPDescriptor> GetDescriptor(uint64_t pixelStride, uint64_t channelCount)
{
    // The stride decides first; the channel count matters only for four-byte pixels. Each call
    // creates a new object that the caller owns.
    switch (pixelStride)
    {
    case 1: return std::make_unique<IPPDescriptorOneChannel>();
    case 3: return std::make_unique<IPPDescriptorThreeChannel>();
    case 4:
        if (channelCount == 4)
            return std::make_unique<IPPDescriptorFourChannel>();
        return std::make_unique<IPPDescriptorThreeChannelAlpha>();
    default: throw CmMediaProcessingError(QM_LOCATION, "Unsupported image format");
    }
}
} // namespace NmMediaProcessing
