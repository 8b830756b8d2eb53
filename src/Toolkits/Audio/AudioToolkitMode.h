#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/AudioToolkit.h"
#include "Toolkits/Framework/Core/Data.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmToolkit
{
// One way of feeding the caller's audio handler (live or recorded), driven one step at a time by
// the audio toolkit's thread. Packages go out undecoded, one information object each.
class CmAudioToolkitMode
{
public:
    // An empty handler: CmInvalidArgumentError<1>.
    explicit CmAudioToolkitMode(std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler);
    virtual ~CmAudioToolkitMode() = default;
    CmAudioToolkitMode(const CmAudioToolkitMode&) = delete;
    CmAudioToolkitMode& operator=(const CmAudioToolkitMode&) = delete;

    // Does one step; returns when the next is due (a time passed means at once).
    virtual NmTimeStamp::CmTimeStamp Update() = 0;

protected:
    static NmTimeStamp::CmTimeStamp Now();
    // Packages without bytes are not handed on.
    void DeliverPackage(const std::shared_ptr<ImData>& package);
    // Leaves the first `skipMilliseconds` of the package out.
    void DeliverPackageFrom(const std::shared_ptr<ImData>& package, uint64_t skipMilliseconds);
    void DeliverPackages(const std::vector<std::shared_ptr<ImData>>& packages);

private:
    std::shared_ptr<ImAudioToolkit::ImAudioHandler> m_handler;
};
} // namespace NmToolkit
