#pragma once

#include "Toolkits/Framework/Core/SourceToolkit.h"

namespace NmToolkit
{
// Live delivery of a source.
class ImLiveSourceToolkit : public virtual ImSourceToolkit
{
public:
    virtual void StartLiveStream(stream_selection_t selection) = 0;
    // Switches a running live stream; without one the selection is only kept.
    virtual void UpdateLiveStreamSelection(stream_selection_t selection) = 0;
    virtual void StopLiveStream() = 0;
    // Waits at most `timeout` milliseconds for the next live data object: true with the object
    // handed to the caller (who deletes it), false when none came. Not connected:
    // CmNotConnectedError<1>; in playback mode: CmInvalidOperationError<2> ("GetLiveData");
    // after Break: CmBreakError<0>.
    virtual bool GetLiveData(ImData*& data, int64_t timeout) = 0;
};
} // namespace NmToolkit
