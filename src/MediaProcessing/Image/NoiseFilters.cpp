/*
 * Runs a plane filter over every plane of an image, for the median and the Wiener filter alike.
 * Both classes hand Filter their kernel, a test for formats that cannot be filtered directly and
 * the format to use instead. Filter either converts and starts over through the object's own
 * Execute, or allocates the destination and filters plane by plane.
 */
#include "MediaProcessing/Image/NoiseFilters.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

namespace NmMediaProcessing
{
namespace
{
using PlaneFilter = void (*)(const ImImageMemoryAllocation::CmPlane&, const ImImageMemoryAllocation::CmWriteablePlane&);

// `workFormat` is the format a source of a format `needsConversion` accepts is filtered in.
void Filter(ImImageTransformation& self, const CmImage& source, CmImage& destination, bool (*needsConversion)(uint32_t),
            color_format_t workFormat, PlaneFilter filter)
{
    // Must come first, because asking an image without pixels for its colour format throws.
    if (!source.IsValid() || source.GetWidth() == 0 || source.GetHeight() == 0)
    {
        destination = source;
        return;
    }
    if (needsConversion(source.GetColorFormat()))
    {
        CmImage converted;
        CmImageColorFormatConvert(workFormat, source.GetAttributes().m_subColorFormat, 0).Execute(source, converted);
        // This second call ends the detour only if workFormat is not itself a format that
        // needsConversion accepts; otherwise it would recurse without end.
        self.Execute(converted, destination);
        return;
    }
    destination.AllocateWithDefaultAlignment(source.GetWidth(), source.GetHeight(), source.GetColorFormat());
    for (uint64_t i = 0; i < source.Allocator().GetNumberOfPlanes(); ++i)
        filter(source.Allocator().GetPlane(i), destination.Allocator().GetWriteablePlane(i));
    // Has to follow the allocation, which resets the attributes to their defaults.
    destination.CopyAttributes(source);
}

bool IsSubsampled(uint32_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar;
}
} // namespace

CmMedianFilter::~CmMedianFilter() = default;

CmMedianFilter* CmMedianFilter::Clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return ReleaseClone(std::unique_ptr<CmMedianFilter>(new CmMedianFilter(*this)));
}

void CmMedianFilter::Execute(const CmImage& source, CmImage& destination)
{
    // Filter allocates the destination while it still needs the source's planes, so the same
    // object must not reach it as both.
    if (&source == &destination)
        CmBaseImageTransformation::Execute(destination);
    else
        Filter(*this, source, destination, IsSubsampled, YCbCr444_Planar, CmImageBufferHelpers::MedianFilter);
}

CmWienerFilter::~CmWienerFilter() = default;

CmWienerFilter* CmWienerFilter::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmWienerFilter>(new CmWienerFilter(*this)));
}

void CmWienerFilter::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
        CmBaseImageTransformation::Execute(destination);
    else
        Filter(*this, source, destination, NmColorFormatGroups::IsYCbCrGroup, RGB32,
               CmImageBufferHelpers::WienerFilter);
}
} // namespace NmMediaProcessing
