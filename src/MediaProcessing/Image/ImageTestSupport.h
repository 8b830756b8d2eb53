#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

// What the image tests share: random pixels, plane comparison and the expectation that an
// action throws a given integrity error.
namespace NmMediaProcessing::NmImageTest
{
inline void FillRandom(const ImImageMemoryAllocation::CmWriteablePlane& plane, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        for (uint64_t i = 0; i < plane.GetWidth() * plane.GetPixelStride(); ++i)
            plane.GetData()[y * plane.GetRowStride() + i] = static_cast<uint8_t>(byte(random));
}

inline void FillRandom(ImImageMemoryAllocation& allocation, std::mt19937& random)
{
    for (uint64_t i = 0; i < allocation.GetNumberOfPlanes(); ++i)
        FillRandom(allocation.GetWriteablePlane(i), random);
}

// True when the byte rows (width x pixel stride) of both planes hold the same bytes.
inline bool SameBytes(const ImImageMemoryAllocation::CmPlane& a, const ImImageMemoryAllocation::CmPlane& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelStride() != b.GetPixelStride())
        return false;
    for (uint64_t y = 0; y < a.GetHeight(); ++y)
        for (uint64_t i = 0; i < a.GetWidth() * a.GetPixelStride(); ++i)
            if (a.GetData()[y * a.GetRowStride() + i] != b.GetData()[y * b.GetRowStride() + i])
                return false;
    return true;
}

// The action throws the integrity error (or a class derived from it) with this message and code.
inline void ExpectIntegrityError(const std::function<void()>& action, const std::string& message, int32_t code)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
        EXPECT_EQ(code, e.GetErrorCode()) << message;
    }
}
} // namespace NmMediaProcessing::NmImageTest
