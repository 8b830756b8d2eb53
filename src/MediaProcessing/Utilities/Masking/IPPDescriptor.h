#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The three primitives the privacy-mask transform needs, for one pixel layout of a plane. Each
// returns the primitive's status; a negative status throws through the status translation.
class ImIPPDescriptor
{
public:
    virtual ~ImIPPDescriptor() = default;
    // Copies the source into the destination at (leftBorder, topBorder) and repeats the nearest
    // source pixel over the rest of the destination.
    virtual IppStatus CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize, Ipp8u* destination,
                                          int destinationStep, IppiSize destinationSize, int topBorder,
                                          int leftBorder) const = 0;
    // The mean of the source under a mask placed with its anchor cell on each destination pixel;
    // the source must hold the mask's whole reach.
    virtual IppStatus FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination, int destinationStep,
                                IppiSize size, IppiSize maskSize, IppiPoint anchor) const = 0;
    // Fills the region with the layout's pixel made of the given bytes.
    virtual IppStatus Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u fourth, Ipp8u* destination, int destinationStep,
                          IppiSize size) const = 0;
};

// One 8-bit channel (pixel stride 1): Set writes the first byte.
class IPPDescriptorOneChannel final : public ImIPPDescriptor
{
public:
    IppStatus CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize, Ipp8u* destination,
                                  int destinationStep, IppiSize destinationSize, int topBorder,
                                  int leftBorder) const override;
    IppStatus FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination, int destinationStep, IppiSize size,
                        IppiSize maskSize, IppiPoint anchor) const override;
    IppStatus Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u fourth, Ipp8u* destination, int destinationStep,
                  IppiSize size) const override;
};

// Three 8-bit channels (pixel stride 3): Set writes the first three bytes.
class IPPDescriptorThreeChannel final : public ImIPPDescriptor
{
public:
    IppStatus CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize, Ipp8u* destination,
                                  int destinationStep, IppiSize destinationSize, int topBorder,
                                  int leftBorder) const override;
    IppStatus FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination, int destinationStep, IppiSize size,
                        IppiSize maskSize, IppiPoint anchor) const override;
    IppStatus Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u fourth, Ipp8u* destination, int destinationStep,
                  IppiSize size) const override;
};

// Three 8-bit channels of four-byte pixels whose fourth byte carries nothing: no operation
// writes it.
class IPPDescriptorThreeChannelAlpha final : public ImIPPDescriptor
{
public:
    IppStatus CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize, Ipp8u* destination,
                                  int destinationStep, IppiSize destinationSize, int topBorder,
                                  int leftBorder) const override;
    IppStatus FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination, int destinationStep, IppiSize size,
                        IppiSize maskSize, IppiPoint anchor) const override;
    IppStatus Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u fourth, Ipp8u* destination, int destinationStep,
                  IppiSize size) const override;
};

// Four 8-bit channels: filled pixels are opaque, the fourth byte 255 whatever is given.
class IPPDescriptorFourChannel final : public ImIPPDescriptor
{
public:
    IppStatus CopyReplicateBorder(const Ipp8u* source, int sourceStep, IppiSize sourceSize, Ipp8u* destination,
                                  int destinationStep, IppiSize destinationSize, int topBorder,
                                  int leftBorder) const override;
    IppStatus FilterBox(const Ipp8u* source, int sourceStep, Ipp8u* destination, int destinationStep, IppiSize size,
                        IppiSize maskSize, IppiPoint anchor) const override;
    IppStatus Set(Ipp8u first, Ipp8u second, Ipp8u third, Ipp8u fourth, Ipp8u* destination, int destinationStep,
                  IppiSize size) const override;
};

// The descriptor of a plane's layout: stride 1, 3, or 4 with four channels or fewer. Any other
// stride throws CmMediaProcessingError "Unsupported image format".
std::unique_ptr<ImIPPDescriptor> GetDescriptor(uint64_t pixelStride, uint64_t channelCount);
} // namespace NmMediaProcessing
