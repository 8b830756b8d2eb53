#pragma once

#include <cstdint>
#include <list>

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

// Flat views of a panoramic (fisheye) picture, steered by view 1's position: pan, tilt and zoom
// in degrees, or normalised to 0 .. 1 over the camera mount's ranges and the zoom limits.
class ImPanoramicImageTransformation : public ImImageTransformation
{
public:
    ImPanoramicImageTransformation* Clone() const override = 0;
    // 0 wall, 1 ceiling, 2 ground.
    virtual uint32_t GetCameraMount() const = 0;
    // Turns the view towards a point of the output (0 to 1 across and down).
    virtual void MoveToPoint(double x, double y) = 0;
    // Values outside 0 .. 1 are clamped.
    virtual void SetNormalizedPosition(double pan, double tilt, double zoom) = 0;
    virtual void GetNormalizedPosition(double& pan, double& tilt, double& zoom) const = 0;
    // {pan, tilt, zoom}.
    virtual void GetPosition(std::list<double>& position) const = 0;
    // Only a list of exactly three values is applied.
    virtual void SetPosition(const std::list<double>& position) = 0;
    // Centres the view and sets its zoom.
    virtual void SetNormalizedZoom(double zoom) = 0;
    // The output point (0 to 1) of an input point.
    virtual void ConvertPoint(double x, double y, double& convertedX, double& convertedY) = 0;
    virtual void SetFlipOutput(bool flip) = 0;
    // Rounded up to multiples of 4.
    virtual void SetOutputSize(uint64_t width, uint64_t height) = 0;
    // Checks the source and sets the dewarping up for it without producing a picture.
    virtual void Prepare(const CmImage& source) = 0;
    // Points the view at a rectangle (0 to 1) of the input picture or of the output.
    virtual void ZoomToRectangle(double left, double right, double top, double bottom, bool fromInput) = 0;
};

// Flag bits the library's transformations read; other bits are kept and passed on.
enum : uint32_t
{
    TransformationPreferQuality = 2,
    TransformationPreferSpeed = 4,
};
} // namespace NmMediaProcessing
