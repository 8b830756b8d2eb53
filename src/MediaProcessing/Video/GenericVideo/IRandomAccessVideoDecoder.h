#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
class CmDxSurface;
class CmImage;
class ImVideoDataAccess;

// The picture at a time of recorded video, for playback's stepping, scrubbing and reverse play.
// The time match is the data access's selector (video_time_match_t), passed through.
class ImRandomAccessVideoDecoder
{
public:
    enum find_status_t : uint32_t
    {
        find_no_match = 0,
        find_found = 1,
        find_decoding_failed = 2,
    };

    // One of find_status_t; `surface` is set when found.
    virtual uint32_t FindSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch,
                                 std::shared_ptr<CmDxSurface>& surface) = 0;
    // FindSurface's picture; no match and failed decoding throw CmVideoProcessingError.
    virtual std::shared_ptr<CmDxSurface> GetSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch) = 0;
    // As GetSurface, copied into system memory; returns find_found.
    virtual uint32_t GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch, CmImage& image) = 0;
    virtual CmImage GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch) = 0;
    virtual uint32_t GetCodec() = 0;
    virtual uint32_t GetDecoderImplementation() = 0;
    // Not owned; the decoder starts afresh.
    virtual void SetDataAccess(ImVideoDataAccess* access) = 0;
    virtual void SetSettings(const SmVideoDecoderSettings& settings) = 0;
    virtual const SmVideoDecoderSettings& GetSettings() = 0;
    virtual void Reset() = 0;
    virtual ~ImRandomAccessVideoDecoder() = default;
    virtual bool IsNvidiaDecoder() = 0;
    virtual void GetAdapterInformation(std::string& name, std::string& deviceId) = 0;
    // One call of the generic decoder's call-again protocol.
    virtual bool DecodeNextSurface(const NmGenericByteData::CmGenericByteData& packet,
                                   std::shared_ptr<CmDxSurface>& surface, bool& callAgain, bool& pictureProduced) = 0;
};
} // namespace NmMediaProcessing
