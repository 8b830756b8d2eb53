#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGImageBackEnd.h"
#include "Platform/MxPeg/MxPEGParser.h"
#include "Platform/MxPeg/MxPEGScanDecoderIPP.h"
#include "Platform/MxPeg/StreamMemoryBuffer.h"
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

#include <memory>

namespace NmMediaProcessing
{
// The decoder of codec 128 on the processor. Each frame updates the tiles it carries in one
// persistent picture (CmMxPEGImageBackEnd), of which a copy is output per completed frame;
// nothing is output before the first key frame, and in decoding mode 2 only key frames are.
// An input may hold several frames: each call outputs at most one and sets m_callAgain while
// more than 10 bytes of it are left. One thread at a time.
class CmVideoDecoderMxPEG : public ImVideoDecoder
{
public:
    // NmError::CmIntegrityError code 2 "Decoder must receive a valid surfacePool" without a pool.
    CmVideoDecoderMxPEG(const std::shared_ptr<CmDxSurfacePool>& pool,
                        std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    ~CmVideoDecoderMxPEG() override;
    CmVideoDecoderMxPEG(const CmVideoDecoderMxPEG&) = delete;
    CmVideoDecoderMxPEG& operator=(const CmVideoDecoderMxPEG&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override;
    // False for a malformed stream or another input while one is pending; stream failures throw
    // CmVideoProcessingError, pictures the back end refuses its integrity error.
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override;
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

private:
    void CreatePipeline();
    void ApplySettings();

    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    SmVideoDecoderSettings m_settings;
    std::unique_ptr<mx::MxPEGParser> m_parser;
    std::unique_ptr<mx::StreamMemoryBuffer> m_buffer;
    std::unique_ptr<CmMxPEGImageBackEnd> m_backEnd;
    std::unique_ptr<mx::UndecodedMxPEGFrameReceiverWrapper> m_frameReceiver;
    std::unique_ptr<mx::MxPEGScanDecoderIPP> m_scanDecoder;
    int32_t m_parsedCount = 0;
    bool m_busy = false;
    bool m_inputPending = false;
    bool m_waitingForKeyFrame = true;
    std::shared_ptr<CmDxSurfacePool> m_pool;
};
} // namespace NmMediaProcessing
