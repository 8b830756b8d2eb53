#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDataAccess.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/SourceToolkit.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace NmToolkit
{
// Random access to the coded video of a playback source, for decoders that know no toolkits.
// It keeps the item it delivered last (a packet or a group of pictures), so that stepping
// through a group asks the source nothing, and the privacy masks of that item and of the one
// before it. Over a playback cache it finds frame times from the cache alone where it can.
// Errors of the source pass through unchanged; an unknown time match fails with
// CmToolkitIntegrityError<0>. One thread at a time.
class CmVideoDataAccessAdapter : public NmMediaProcessing::ImVideoDataAccess
{
public:
    // The source is not owned. Without a playback face: CmToolkitIntegrityError<0>.
    explicit CmVideoDataAccessAdapter(ImSourceToolkit* sourceToolkit);
    CmVideoDataAccessAdapter(const CmVideoDataAccessAdapter&) = delete;
    CmVideoDataAccessAdapter& operator=(const CmVideoDataAccessAdapter&) = delete;
    ~CmVideoDataAccessAdapter() override = default;

    // Also empties a playback cache; the masks stay.
    void Reset() override;
    bool GetVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly,
                      NmGenericByteData::CmGenericByteData& data) override;
    bool HasVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly) override;
    bool FindVideoDataTime(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly,
                           NmTimeStamp::CmTimeStamp& frameTime) override;
    // The next item of the group that holds the frame at `time`, or the key frame of the group
    // after it. Frames stored one to an item lie in time order in the source, so their group (its
    // key frame up to the next) is read once and put in the order its packets were sent.
    bool FindNextStoredFrameTime(const NmTimeStamp::CmTimeStamp& time, NmTimeStamp::CmTimeStamp& frameTime) override;

    // The mask for a frame at `time`: the one in force before the last change when the time lies
    // in the item it belonged to, else the mask of the item delivered last; null for none.
    std::shared_ptr<ImPrivacyMaskProperty> GetPrivacyMask(const NmTimeStamp::CmTimeStamp& time) const;

private:
    std::unique_ptr<ImMediaData> MoveToAndGetData(int64_t time, uint32_t timeMatch);
    // The group beside the one found that may hold a nearer frame for the request, or null. A
    // group's frames need not lie within its span: with B frames its latest pictures come after
    // its last stored one, and an open group's leading pictures come before its key frame.
    // `holdsMatch`: the group found holds a frame that matches.
    std::unique_ptr<ImMediaData> NeighbourGroup(const ImMediaData& found, int64_t t, uint32_t timeMatch,
                                                bool holdsMatch);
    void KeepPrivacyMask(const ImMediaData& delivered);
    // The times of the single frames of the group that holds `time`, in their packets' order.
    void ReadStoredOrder(int64_t time);

    std::shared_ptr<ImPrivacyMaskProperty> m_privacyMask;
    std::shared_ptr<ImPrivacyMaskProperty> m_previousPrivacyMask;
    NmTimeStamp::CmTimeSlice m_previousMaskSlice;
    ImPlaybackSourceToolkit* m_playbackSourceToolkit;
    ImPlaybackCache* m_playbackCache;
    std::unique_ptr<ImMediaData> m_currentData;
    uint64_t m_maskIdentifier = CmPrivacyMaskProperty::NoIdentifier;
    // The group ReadStoredOrder read last, and the key frame after it when there is one.
    std::vector<int64_t> m_storedOrder;
    std::optional<int64_t> m_nextKeyTime;
};
} // namespace NmToolkit
