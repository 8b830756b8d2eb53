#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/StreamSelection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
// Where the pause and playback queues find recorded video: the moves and reads of the source's
// playback cache and the random-access decoder that turns a time into a picture. Search
// criteria: 0 none, 1 before, 2 at or before, 3 after, 4 at or after. The moves return true when
// the source succeeded; errors of the source pass unchanged. Every operation but HasGapAt,
// CheckCodecChange and GetAdapterDescription is serialised by the provider, so the source
// renderer's thread and the caller's may both use it.
class ImVideoDataProvider
{
public:
    virtual uint32_t GetCodec() = 0;
    virtual uint32_t GetDecoderImplementation() = 0;
    virtual void SetDecoderSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) = 0;
    virtual void UpdateStreamSelection(std::shared_ptr<ImStreamSelection> selection) = 0;
    // A new decoder with the old one's settings: forgets what the old one knew of key frames.
    virtual void RecreateDecoder() = 0;
    // Begin and end in ms since 1970, either order.
    virtual void ClearCache(int64_t begin, int64_t end) = 0;
    virtual void ClearAll() = 0;
    virtual double GetPrefetchSpeed() = 0;
    // 0 stops prefetching.
    virtual void SetPrefetchSpeed(double speed) = 0;
    virtual NmTimeStamp::CmTimeSpan GetFrameSpan(const NmTimeStamp::CmTimeStamp& time) = 0;
    // The decoder's status: 1 a picture, 0 nothing at that time, 2 decoding failed. `mask` is
    // the privacy mask of the picture's time, may be empty.
    virtual uint32_t GetSurface(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria,
                                std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                                std::shared_ptr<ImPrivacyMaskProperty>& mask) = 0;
    // The recorded group of pictures that holds `time`, owned by the caller; null when none.
    virtual void GetDataAt(std::unique_ptr<ImData>& data, const NmTimeStamp::CmTimeStamp& time,
                           std::shared_ptr<ImPrivacyMaskProperty>& mask) = 0;
    // True with `found` set when an image time was found; `found` is left otherwise.
    virtual bool FindTime(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria, NmTimeStamp::CmTimeStamp& found) = 0;
    virtual bool MoveFirst() = 0;
    virtual bool MoveLast() = 0;
    virtual bool MoveNext() = 0;
    virtual bool MovePrevious() = 0;
    virtual bool MoveNextSequence() = 0;
    virtual bool MovePreviousSequence() = 0;
    virtual bool MoveTo(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria) = 0;
    virtual bool GetCurrentDataTime(NmTimeStamp::CmTimeStamp& time) = 0;
    // Whether `time` lies between two recorded images further apart than four frame spans (at
    // least 2 s, at most 59 s).
    virtual bool HasGapAt(const NmTimeStamp::CmTimeStamp& time) = 0;
    // Makes the decoder anew when the stream's codec changed since the last call.
    virtual void CheckCodecChange() = 0;
    virtual void GetAdapterDescription(std::string& name, std::string& pciLocation) = 0;
    virtual ~ImVideoDataProvider() = default;
};
} // namespace NmToolkit
