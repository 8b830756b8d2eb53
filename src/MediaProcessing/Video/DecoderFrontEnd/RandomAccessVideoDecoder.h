#pragma once

#include "MediaProcessing/Video/GenericVideo/IRandomAccessVideoDecoder.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <map>

namespace NmMediaProcessing
{
class ImGenericVideoDecoder;

// Finds a frame by time in a stream it reads at random, positions the generic decoder at the key
// frame that starts the frame's group and decodes forward to it. Requests later in the same group,
// or in the group right after it, go on decoding without seeking; others start again at their
// key frame. A request for a frame at or after a time whose picture the decoder drops gets the
// next picture; at the end of the data the decoder stays where it is, so that the pictures it
// holds come out of the requests that follow. The last three pictures stay cached, kept on the
// side playback moves to. One thread at a time.
class CmRandomAccessVideoDecoder : public ImRandomAccessVideoDecoder
{
public:
    CmRandomAccessVideoDecoder();
    ~CmRandomAccessVideoDecoder() override;
    CmRandomAccessVideoDecoder(const CmRandomAccessVideoDecoder&) = delete;
    CmRandomAccessVideoDecoder& operator=(const CmRandomAccessVideoDecoder&) = delete;

    // Without a data access: the integrity error (code 1) "No video data store specified".
    uint32_t FindSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch,
                         std::shared_ptr<CmDxSurface>& surface) override;
    std::shared_ptr<CmDxSurface> GetSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch) override;
    uint32_t GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch, CmImage& image) override;
    CmImage GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch) override;
    uint32_t GetCodec() override;
    uint32_t GetDecoderImplementation() override;
    void SetDataAccess(ImVideoDataAccess* access) override;
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    const SmVideoDecoderSettings& GetSettings() override;
    // Forgets the position, the cache and the decoder's state.
    void Reset() override;
    bool IsNvidiaDecoder() override;
    void GetAdapterInformation(std::string& name, std::string& deviceId) override;
    bool DecodeNextSurface(const NmGenericByteData::CmGenericByteData& packet, std::shared_ptr<CmDxSurface>& surface,
                           bool& callAgain, bool& pictureProduced) override;

private:
    // The surface of a find; a status that found nothing throws the processing error at `location`.
    static std::shared_ptr<CmDxSurface> Found(uint32_t status, const std::string& location,
                                              std::shared_ptr<CmDxSurface> surface);
    // Chooses how to reach `frame` from the current position, key frame `key`.
    void Position(const NmTimeStamp::CmTimeStamp& frame, const NmTimeStamp::CmTimeStamp& key, bool forward);
    // Decodes towards the target: find_found, find_decoding_failed, or find_no_match when the
    // target was passed or the data ended.
    uint32_t DecodeToTarget(std::shared_ptr<CmDxSurface>& surface);
    // Whether a picture later than the target answers the request: one for a frame at or after
    // a time, when the decoder dropped the target's own picture.
    bool AnswersAsked(const NmTimeStamp::CmTimeStamp& picture) const;
    void ReadPacket();
    void AdvanceReadPosition();
    void EndOfData();
    void Cache(const std::shared_ptr<CmDxSurface>& picture);

    std::unique_ptr<ImGenericVideoDecoder> m_decoder;
    ImVideoDataAccess* m_access = nullptr;
    NmTimeStamp::CmTimeStamp m_keyTime;
    NmTimeStamp::CmTimeStamp m_targetTime;
    NmTimeStamp::CmTimeStamp m_readPosition;
    NmGenericByteData::CmGenericByteData m_packet;
    bool m_endOfData = false;
    bool m_positioned = false;
    bool m_callAgain = false;
    std::map<NmTimeStamp::CmTimeStamp, std::shared_ptr<CmDxSurface>> m_cache;
    uint64_t m_cacheBytes = 0;
    NmTimeStamp::CmTimeStamp m_requestedTime;
    NmTimeStamp::CmTimeStamp m_previousRequestedTime;
    // The time and time match of the request being served.
    NmTimeStamp::CmTimeStamp m_askedTime;
    uint32_t m_askedMatch = 0;
};
} // namespace NmMediaProcessing
