#pragma once

// Clears a test seam when a test scope ends, so nothing injected leaks into the next test, and
// either clears it too when the scope begins or, for a seam that is only ever switched on (a
// recorder, a switch), injects it then. `Seam` is any class with a static Clear() (and Inject()).
namespace NmPlatform
{
enum class EmSeamStart
{
    Clear,
    Inject,
};

template <typename Seam, EmSeamStart Start = EmSeamStart::Clear> class CmSeamScope
{
public:
    CmSeamScope()
    {
        if constexpr (Start == EmSeamStart::Inject)
            Seam::Inject();
        else
            Seam::Clear();
    }
    ~CmSeamScope() { Seam::Clear(); }
    CmSeamScope(const CmSeamScope&) = delete;
    CmSeamScope& operator=(const CmSeamScope&) = delete;
};
} // namespace NmPlatform
