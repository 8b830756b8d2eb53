#pragma once

namespace NmCommon
{
// A width and a height, as windows and images are sized.
template <typename T> struct CmExtent
{
    T width{};
    T height{};

    bool operator==(const CmExtent&) const = default;
};
} // namespace NmCommon
