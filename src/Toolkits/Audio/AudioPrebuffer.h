#pragma once

#include "Toolkits/Framework/Core/Data.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace NmToolkit
{
// Audio packages held back until a contiguous stretch of the prebuffer time has gathered, so
// that the caller's player does not run dry at every late package. Packages further apart than
// the tolerance start the filling again; a package that goes back in time drops what is held.
class CmAudioPrebuffer
{
public:
    using packages_t = std::vector<std::shared_ptr<ImData>>;
    enum EmAddResult
    {
        Filling = 0,
        BecameReady = 1,
        WasReady = 2
    };

    explicit CmAudioPrebuffer(int64_t prebufferMilliseconds);

    EmAddResult Add(const std::shared_ptr<ImData>& package);
    // The contiguous run from the oldest package when ready, else nothing.
    packages_t TakeReady();
    // From the oldest package, each one beginning within the tolerance of the end of the one
    // before; the first always. Not ready afterwards when what is left is short.
    packages_t TakeContiguousRun();
    // At least two packages and the prebuffer time.
    bool IsFull() const;
    bool HasGapBefore(const ImData& package) const;
    // 0 when empty.
    int64_t FrontBegin() const;
    // Summed over the packages, in milliseconds.
    int64_t Duration() const;
    void Clear();

private:
    std::deque<std::shared_ptr<ImData>> m_packages;
    int64_t m_prebufferTime;
    int64_t m_lastEnd = 0;
    int64_t m_tolerance = 1;
    bool m_ready = false;
};
} // namespace NmToolkit
