/*
 * Resizes a rectangle of a one-channel image in device memory into a rectangle of another. The
 * 8-bit and 16-bit entry points forward to one template, which takes an injected fault first, then
 * checks pointers, regions and memory bounds before it touches a pixel. It then picks the nearest
 * source pixel or, when shrinking, averages the covered area.
 */
#include "Platform/Cuda/Npp.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace NmPlatform
{
using namespace NmCudaDetail;

namespace
{
// Subtracting the offset from the size avoids x + width, which could overflow. Empty regions fail,
// so an image that passes has a positive width and height.
bool Inside(const NppiSize& size, const NppiRect& region)
{
    return region.x >= 0 && region.y >= 0 && region.width > 0 && region.height > 0 &&
           region.width <= size.width - region.x && region.height <= size.height - region.y;
}

// How much of source cell `cell` the span [begin, end) covers.
double Cover(double begin, double end, int32_t cell)
{
    // For the span from 1.5 to 3, cell 1 gives 2 - 1.5 = 0.5, cell 2 gives 1 and cell 3 gives 0.
    return std::max(0.0, std::min(end, cell + 1.0) - std::max(begin, static_cast<double>(cell)));
}

template <class T>
NppStatus Resize(const T* source, int32_t sourceStep, NppiSize sourceSize, NppiRect sourceRegion, T* destination,
                 int32_t destinationStep, NppiSize destinationSize, NppiRect destinationRegion, int32_t interpolation)
{
    // An injected status other than zero is returned before any argument is looked at.
    if (const NppStatus fault = CmCudaFaults::Take(EmCudaCall::NppiResize))
        return fault;
    if (source == nullptr || destination == nullptr)
        return NPP_NULL_POINTER_ERROR;
    if (!Inside(sourceSize, sourceRegion) || !Inside(destinationSize, destinationRegion))
        return NPP_SIZE_ERROR;
    // The sizes are positive after the check above, so these casts cannot turn a negative into a
    // huge number.
    const auto sourceRows = static_cast<size_t>(sourceSize.height);
    const auto destinationRows = static_cast<size_t>(destinationSize.height);
    const auto sourceBytes = static_cast<size_t>(sourceSize.width) * sizeof(T);
    const auto destinationBytes = static_cast<size_t>(destinationSize.width) * sizeof(T);
    // The sign is tested first because a negative step cast to size_t would pass as large enough.
    // The whole declared image must lie in device memory, not just the region.
    if (sourceStep <= 0 || destinationStep <= 0 || static_cast<size_t>(sourceStep) < sourceBytes ||
        static_cast<size_t>(destinationStep) < destinationBytes ||
        !IsDeviceRows(reinterpret_cast<uint64_t>(source), sourceStep, sourceBytes, sourceRows) ||
        !IsDeviceRows(reinterpret_cast<uint64_t>(destination), destinationStep, destinationBytes, destinationRows))
        return NPP_BAD_ARGUMENT_ERROR;
    // Source pixels per destination pixel, so a value above 1 means shrinking.
    const double sx = static_cast<double>(sourceRegion.width) / destinationRegion.width;
    const double sy = static_cast<double>(sourceRegion.height) / destinationRegion.height;
    // Steps count bytes, so the row is found through a byte pointer before indexing by pixel.
    const auto at = [&](int32_t x, int32_t y)
    { return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(source) + size_t(y) * sourceStep)[x]; };
    const auto put = [&](int32_t x, int32_t y, double value)
    {
        reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(destination) + size_t(y) * destinationStep)[x] =
            static_cast<T>(value);
    };
    if (interpolation == NPPI_INTER_NN)
    {
        for (int32_t y = 0; y < destinationRegion.height; ++y)
            for (int32_t x = 0; x < destinationRegion.width; ++x)
            {
                // Takes the pixel under the destination pixel's centre: from 5 wide to 2, x = 1
                // gives 1.5 * 2.5 = 3.75, so column 3. The minimum keeps rounding from stepping
                // past the region.
                const auto fromX = std::min(sourceRegion.width - 1, static_cast<int32_t>((x + 0.5) * sx));
                const auto fromY = std::min(sourceRegion.height - 1, static_cast<int32_t>((y + 0.5) * sy));
                put(destinationRegion.x + x, destinationRegion.y + y,
                    at(sourceRegion.x + fromX, sourceRegion.y + fromY));
            }
        return NPP_SUCCESS;
    }
    // Averaging handles shrinking or equal size; enlarging is left to nearest neighbour, which has
    // returned by now.
    if (interpolation != NPPI_INTER_SUPER || sx < 1.0 || sy < 1.0)
        return NPP_INTERPOLATION_ERROR;
    for (int32_t y = 0; y < destinationRegion.height; ++y)
        for (int32_t x = 0; x < destinationRegion.width; ++x)
        {
            const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
            double sum = 0;
            // Starts at the cell holding the edge and weights partly covered cells. From 5 wide to
            // 2, x = 1 spans 2.5 to 5: columns 2, 3 and 4 weigh 0.5, 1 and 1.
            for (auto row = static_cast<int32_t>(top); row < std::min<double>(bottom, sourceRegion.height); ++row)
                for (auto column = static_cast<int32_t>(left); column < std::min<double>(right, sourceRegion.width);
                     ++column)
                    sum += Cover(left, right, column) * Cover(top, bottom, row) *
                           at(sourceRegion.x + column, sourceRegion.y + row);
            // Divides by the covered area and rounds halves up, so 26.5 becomes 27. A mean cannot
            // exceed its largest pixel, so it fits T.
            put(destinationRegion.x + x, destinationRegion.y + y, std::floor(sum / (sx * sy) + 0.5));
        }
    return NPP_SUCCESS;
}
} // namespace

NppStatus nppiResize_8u_C1R_Ctx(const uint8_t* source, int32_t sourceStep, NppiSize sourceSize, NppiRect sourceRegion,
                                uint8_t* destination, int32_t destinationStep, NppiSize destinationSize,
                                NppiRect destinationRegion, int32_t interpolation, NppStreamContext)
{
    return Resize(source, sourceStep, sourceSize, sourceRegion, destination, destinationStep, destinationSize,
                  destinationRegion, interpolation);
}

// Steps are in bytes here too while sizes are in pixels, so a row of 6 pixels needs a step of at
// least 12.
NppStatus nppiResize_16u_C1R_Ctx(const uint16_t* source, int32_t sourceStep, NppiSize sourceSize, NppiRect sourceRegion,
                                 uint16_t* destination, int32_t destinationStep, NppiSize destinationSize,
                                 NppiRect destinationRegion, int32_t interpolation, NppStreamContext)
{
    return Resize(source, sourceStep, sourceSize, sourceRegion, destination, destinationStep, destinationSize,
                  destinationRegion, interpolation);
}
} // namespace NmPlatform
