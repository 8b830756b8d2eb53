#pragma once

#include "MediaProcessing/Video/GenericVideo/GenericVideoDecoder.h"
#include "MediaProcessing/Video/VideoLoadBalancer/FrameInformationStore.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"

#include <deque>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
class CmDxNormalTransformers;
class ImVideoLoadBalancer;

// The codec-independent decoder of every front end: one packet at a time goes to a load-balanced
// stream, which decodes it on the adapter the balancer picks; each picture comes back with the
// orientation, interlacing and time base of the packet it came from, whatever the back end's
// delay. A packet that yields several pictures queues them: the calls after it return them
// before anything else is decoded. A packet of another codec first drains the old decoder, one
// picture per call. An empty packet drains. One thread at a time.
class CmGenericVideoDecoderV2 : public ImGenericVideoDecoder
{
public:
    // Over the process's load balancer, made on first use.
    static std::unique_ptr<CmGenericVideoDecoderV2> Create();
    static std::unique_ptr<CmGenericVideoDecoderV2> Create(const SmVideoDecoderSettings& settings);

    // An empty balancer is an integrity error (code 2).
    explicit CmGenericVideoDecoderV2(std::shared_ptr<ImVideoLoadBalancer> balancer);
    ~CmGenericVideoDecoderV2() override;
    CmGenericVideoDecoderV2(const CmGenericVideoDecoderV2&) = delete;
    CmGenericVideoDecoderV2& operator=(const CmGenericVideoDecoderV2&) = delete;

    // A packet that is no video packet throws the integrity error (code 2) "Invalid source data
    // for decoding". Errors of the back ends pass to the caller.
    bool Decode(const NmGenericByteData::CmGenericByteData& data, CmImage& image, bool& callAgain,
                bool& pictureProduced) override;
    bool Decode(const NmGenericByteData::CmGenericByteData& data, std::shared_ptr<CmDxSurface>& surface,
                bool& callAgain, bool& pictureProduced) override;
    // Forgets the queued pictures and the packets' information; the stream keeps its decoder.
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override;
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    uint32_t GetCodec() override;
    uint32_t GetDecoderImplementation() override;
    bool IsNvidiaDecoder() override;
    void GetAdapterInformation(std::string& name, std::string& deviceId) override;
    void SetGpuOutput(bool gpuOutput) override;
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override;

private:
    // False: the packet could not be decoded. Queues what the stream gave.
    bool PrepareNextFrameIntoBuffer(const NmGenericByteData::CmGenericByteData& data, SmVideoDecodingResult& result);
    bool DecodePacket(const NmGenericByteData::CmRawVideoByteDataAccess& access, SmVideoDecodingResult& result);
    bool DrainOne(SmVideoDecodingResult& result);
    // Gives the picture its packet's information (flagged when that is gone) and queues it.
    void AcceptPicture(std::shared_ptr<CmDxSurface> surface, uint32_t frameId);
    // Turns an interlaced picture lying on its side upright, so that its fields stay rows.
    void NormalizeOrientation(std::shared_ptr<CmDxSurface>& surface);
    // The oldest queued picture, taken off the queue.
    std::shared_ptr<CmDxSurface> TakeReady();

    std::deque<std::shared_ptr<CmDxSurface>> m_ready;
    CmLoadBalancedStream m_stream;
    CmFrameInformationStore m_frames;
    std::unique_ptr<CmDxNormalTransformers> m_transformers; // made on first use
};
} // namespace NmMediaProcessing
