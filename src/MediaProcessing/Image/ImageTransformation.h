#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
class CmImage;

// Every operation that turns one image into another. Configured once, then executed any number
// of times, in place or from a source into a destination, and cloned to hand a configured copy
// to another owner. An object executes on one thread at a time; clones are independent.
class ImImageTransformation
{
public:
    virtual ~ImImageTransformation() = default;
    // Replaces the image's pixels and attributes by the result; a failure leaves it unchanged.
    virtual void Execute(CmImage& image) = 0;
    // Makes destination the result and leaves the source unchanged. The destination's previous
    // content does not matter, except that a static allocator must already have the result's
    // size and format; it is unspecified after a failure. Both may be the same object.
    virtual void Execute(const CmImage& source, CmImage& destination) = 0;
    // ORs bits into the flags (2 prefer quality, 4 prefer speed); flags are never cleared.
    virtual void AddFlags(uint32_t flags) = 0;
    // A heap copy with this one's configuration and flags, owned by the caller.
    virtual ImImageTransformation* Clone() const = 0;
};

// Transformations that lay an overlay over the image.
class ImImageOverlayTransformation : public ImImageTransformation
{
public:
    ImImageOverlayTransformation* Clone() const override = 0;
};

// The panoramic lens transformation; the dewarping transformation adds its operations.
class ImPanoramicImageTransformation : public ImImageTransformation
{
};

// Flag bits the library's transformations read; other bits are kept and passed on.
enum : uint32_t
{
    TransformationPreferQuality = 2,
    TransformationPreferSpeed = 4,
};
} // namespace NmMediaProcessing
