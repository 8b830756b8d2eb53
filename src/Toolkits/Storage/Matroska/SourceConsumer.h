#pragma once

#include <string>

namespace NmToolkit
{
class ImData;
class ImPlaybackSourceToolkit;

// What the track objects of a Matroska export ask of the export: nested sources built from a
// configuration text, connected and standing at the span's begin, and deleted again. The tracks
// never create toolkits themselves.
class ImSourceConsumer
{
public:
    // The new source goes to `toolkit` and its item at the span's begin, when there is one, to
    // `first` (whose earlier item is deleted); false when no source came about or it stands on
    // nothing. A source handed out stays there to be released, whatever the result.
    // `withPrivacyMask` asks the source for the items' privacy masks too.
    virtual bool OpenSource(std::string configuration, ImPlaybackSourceToolkit** toolkit, ImData** first,
                            bool withPrivacyMask) = 0;
    // Deletes the source, if any, and clears the pointer.
    virtual void ReleaseSource(ImPlaybackSourceToolkit** toolkit) = 0;

protected:
    ~ImSourceConsumer() = default;
};
} // namespace NmToolkit
