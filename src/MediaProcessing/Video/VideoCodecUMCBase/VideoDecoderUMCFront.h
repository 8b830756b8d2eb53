/*
 * Passes the ImVideoDecoder calls straight on to the one kit-backed decoder it owns and keeps a
 * count of live decoders up to date around it. The constructor builds that decoder from the
 * surface pool and then reports it as created; the destructor reports it as destroyed and frees
 * it. The reporting object is shared, so decoders of different codecs can count into the same one.
 */
#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderBaseUMC.h"

#include <memory>

namespace NmMediaProcessing
{
// The decoder the software adapter hands out: counted in with the adapter's decoder reporting
// for its whole life, the work done by one CmVideoDecoderBaseUMC.
template <class KitDecoder, class KitParams> class CmVideoDecoderUMCFront : public ImVideoDecoder
{
public:
    using Decoder = CmVideoDecoderBaseUMC<KitDecoder, KitParams, 3>;

    // The reporting may be null.
    CmVideoDecoderUMCFront(const std::shared_ptr<CmDxSurfacePool>& pool,
                           std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
        : m_reporting(std::move(reporting))
        , m_decoder(std::make_unique<Decoder>(pool))
    {
        // Runs after m_decoder is built: if that constructor throws, as it does for a null pool,
        // neither this body nor the destructor runs, so the count stays balanced.
        if (m_reporting)
            m_reporting->DecoderCreated();
    }
    ~CmVideoDecoderUMCFront() override
    {
        if (m_reporting)
            m_reporting->DecoderDestroyed();
        m_decoder.reset();
    }
    // A copy would report a second destruction for a single reported creation.
    CmVideoDecoderUMCFront(const CmVideoDecoderUMCFront&) = delete;
    CmVideoDecoderUMCFront& operator=(const CmVideoDecoderUMCFront&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override
    {
        return m_decoder->Decode(data, size, frame, surface, result);
    }
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override
    {
        return m_decoder->Decode(data, size, frame, image, result);
    }
    void Reset() override { m_decoder->Reset(); }
    const SmVideoDecoderSettings& GetSettings() override { return m_decoder->GetSettings(); }
    void SetSettings(const SmVideoDecoderSettings& settings) override { m_decoder->SetSettings(settings); }
    bool IsNvidiaDecoder() override { return m_decoder->IsNvidiaDecoder(); }
    bool CanDecodeToImage() override { return m_decoder->CanDecodeToImage(); }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override { m_decoder->SetMinimumOutputTime(time); }

private:
    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    std::unique_ptr<Decoder> m_decoder;
};
} // namespace NmMediaProcessing
