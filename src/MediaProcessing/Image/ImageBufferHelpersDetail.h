#pragma once

#include "MediaProcessing/IPP/IPPError.h"
#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "Platform/Ipp/IppTypes.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <climits>
#include <cstdint>

// What the helper files share: plane geometry in the primitives' signed 32-bit terms.
namespace NmMediaProcessing::NmHelperDetail
{
using CmPlane = ImImageMemoryAllocation::CmPlane;

// Sizes beyond the primitives' range become -1, which the primitives reject with a size status
// instead of wrapping to a wrong region.
inline int ToIppInt(uint64_t value)
{
    return value > static_cast<uint64_t>(INT_MAX) ? -1 : static_cast<int>(value);
}

// Steps may be negative for the primitives, so an out-of-range stride cannot be left to them.
inline int Step(const CmPlane& plane)
{
    if (plane.GetRowStride() > static_cast<uint64_t>(INT_MAX))
        throw NmError::CmIntegrityError(QM_LOCATION, "Row stride is out of range", 2);
    return static_cast<int>(plane.GetRowStride());
}

inline IppiSize PixelSize(const CmPlane& plane)
{
    return IppiSize{ToIppInt(plane.GetWidth()), ToIppInt(plane.GetHeight())};
}

// The plane as rows of width x pixel stride bytes.
inline IppiSize ByteRowSize(const CmPlane& plane)
{
    return IppiSize{ToIppInt(plane.GetWidth() * plane.GetPixelStride()), ToIppInt(plane.GetHeight())};
}

inline bool SameSize(const CmPlane& a, const CmPlane& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// Negative statuses throw; positive ones are warnings.
inline void Check(IppStatus status)
{
    if (status < 0)
        NmIPP::ThrowIPPStatus(status);
}
} // namespace NmMediaProcessing::NmHelperDetail
