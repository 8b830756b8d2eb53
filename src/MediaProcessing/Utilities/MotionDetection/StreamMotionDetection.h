#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"
#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
class CmDataCompressor;
class CmMotionHistogramGrid;
class CmMotionLevelGrid;
class CmRegionMotionDetection;

struct SmStreamMotionDetectionParameters
{
    // Least time between two analysed images; negative: the stream plays backwards.
    NmTimeStamp::CmTimeSpan m_minimumInterval = NmTimeStamp::CmTimeSpan::FromTicks(250 * 10'000);
    // 0 all frames, 1 reference frames, 2 key frames, 3 low delay, 4 automatic from the interval.
    uint32_t m_detectionScope = 4;
    // 1, 2, 4 or 8: decode at 1/n of each side; 9: from the stream's picture size.
    uint32_t m_detectionResolution = 9;
    bool m_provideFullColorImage = false;
    bool m_forceLowDelayDecoding = false;
    bool m_automaticSensitivity = false;
    uint64_t m_histogramGridColumns = 0;
    uint64_t m_histogramGridRows = 0;
    uint64_t m_levelGridColumns = 0;
    uint64_t m_levelGridRows = 0;
    bool m_automaticLevelGridSensitivity = false;
    double m_levelGridSensitivity = 0.95;
    // 0 software, 1 automatic, 2 Intel only, 3 NVIDIA only.
    uint32_t m_decoderChoice = 0;
};

// Motion in a stream of coded video, one packet at a time: only what the parameters and the
// stream call for is decoded (all, reference or key frames, luma only at a reduced size), each
// image far enough from the last analysed one is compared with it by the region detections, whose
// motion checks switch motion on and off; on request motion-level and histogram grids are queued
// and the motion mask is drawn. One thread drives a detection.
class CmStreamMotionDetection : private ImImageConsumer
{
public:
    // Decodes packets at full size in colour, each picture deinterlaced.
    class CmLastImageDecoder : public CmSequentialVideoDecoder, public ImImageConsumer
    {
    public:
        CmLastImageDecoder();
        explicit CmLastImageDecoder(const SmVideoDecoderSettings& settings);
        void OnImage(CmImage& image) override;
        CmImage m_lastImage;
    };

    // Source information over a coded packet, decoded only when a check asks for the image.
    class CmDecodingMotionSourceInformation : public ImBasicMotionSourceInformation
    {
    public:
        // The packet is not owned.
        CmDecodingMotionSourceInformation(const NmGenericByteData::CmGenericByteData& packet, uint32_t implementation);
        NmTimeStamp::CmTimeStamp GetTimeStamp() const override;
        CmImage GetImage() const override;

    private:
        const NmGenericByteData::CmGenericByteData& m_packet;
        uint32_t m_implementation;
    };

    CmStreamMotionDetection();
    CmStreamMotionDetection(const CmStreamMotionDetection&) = delete;
    CmStreamMotionDetection& operator=(const CmStreamMotionDetection&) = delete;
    ~CmStreamMotionDetection() override;

    void AddRegionMotionDetection(const CmRegionMotionDetection& detection);
    void SetNoiseSensitivity(double sensitivity);
    const SmStreamMotionDetectionParameters& GetParameters() const { return m_parameters; }
    // A negative interval outside the key-frames scope: the integrity error (code 3); the
    // parameters are stored, the decoders keep their settings and nothing is reset.
    void SetParameters(const SmStreamMotionDetectionParameters& parameters);

    // A packet that is no video packet: the integrity error (code 2). Errors while an image is
    // analysed reach the caller as "Exception passed to consumer interface".
    void CheckMotionLevel(const NmGenericByteData::CmGenericByteData& packet);
    // Flags: bit 0 colour, bit 1 alpha. Empty without an analysed pair.
    void CheckMotionLevelAndGetMask(CmImage& mask, const NmGenericByteData::CmGenericByteData& packet, uint32_t flags);
    void GetLastImage(CmImage& image);
    // The oldest queued grid replaces the caller's; null when none is queued.
    void TakeMotionLevelGrid(CmMotionLevelGrid*& grid);
    void TakeMotionHistogramGrid(CmMotionHistogramGrid*& grid);
    uint32_t GetDecoderImplementation();
    void Reset();

    // The decoder implementation a decoder choice asks for.
    static uint32_t ImplementationOf(uint32_t decoderChoice);
    // The divisor automatic resolution gives a picture of this size.
    static uint32_t AutomaticDivisor(uint64_t width, uint64_t height);

private:
    void OnImage(CmImage& image) override;
    // `later` lies far enough from `earlier` along the playing direction.
    bool IntervalPassed(const NmTimeStamp::CmTimeStamp& earlier, const NmTimeStamp::CmTimeStamp& later) const;
    bool KeyFramesOnly();
    void CheckResolution(const NmGenericByteData::CmGenericByteData& packet);
    void Feed(const NmGenericByteData::CmGenericByteData& packet, bool key, const NmTimeStamp::CmTimeStamp& time);
    // Takes the image's packet off the outstanding ones.
    void TakeOutstanding(const NmTimeStamp::CmTimeStamp& time);
    void Analyse(const CmImage& current);

    std::vector<std::unique_ptr<CmRegionMotionDetection>> m_regions;
    std::unique_ptr<CmSequentialVideoDecoder> m_decoder;
    CmLastImageDecoder m_lastImageDecoder;
    SmStreamMotionDetectionParameters m_parameters;
    CmImage m_previous;
    CmImage m_mask;
    std::unique_ptr<NmGenericByteData::CmGenericByteData> m_currentPacket;
    NmGenericByteData::CmGenericByteData m_storedKeyFrame;
    uint32_t m_overlayMode = 0;
    uint32_t m_codec = 0;
    bool m_waitingForKeyFrame = true;
    bool m_resolutionPending = true;
    std::list<std::unique_ptr<CmMotionHistogramGrid>> m_histogramGrids;
    std::list<std::unique_ptr<CmMotionLevelGrid>> m_levelGrids;
    uint32_t m_packetsInCurrentGop = 0;
    uint32_t m_packetsInPreviousGop = 0;
    // The times of the packets fed whose images have not come, in the order fed.
    std::deque<NmTimeStamp::CmTimeStamp> m_outstandingPackets;
    std::shared_ptr<CmDataCompressor> m_compressor;
};
} // namespace NmMediaProcessing
