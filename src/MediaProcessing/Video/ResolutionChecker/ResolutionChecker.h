#pragma once

#include "MediaProcessing/Video/GenericVideo/Resolution.h"
#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Watches the picture size of the frames of one stream, and keeps the output size a decoder
// gives its pictures. Codec kinds: 0 H.264, 1 H.265, 2 JPEG, 3 AV1. One thread at a time.
class CmResolutionChecker
{
public:
    static constexpr uint8_t KindH264 = 0;
    static constexpr uint8_t KindH265 = 1;
    static constexpr uint8_t KindJpeg = 2;
    static constexpr uint8_t KindAv1 = 3;

    CmResolutionChecker() = default;
    virtual ~CmResolutionChecker();
    CmResolutionChecker(const CmResolutionChecker&) = delete;
    CmResolutionChecker& operator=(const CmResolutionChecker&) = delete;

    // The frame's size as the analyzer of `kind` reads it, 0 x 0 when unknown. The analyzer
    // lives on while frames of its kind follow (it may remember earlier frames) and is replaced
    // when the kind changes. A kind above 3 throws the integrity error code 3.
    SmResolution AnalyseFrame(uint8_t kind, const uint8_t* data, uint64_t size);
    void GetResolution(uint8_t kind, const uint8_t* data, uint64_t size, uint64_t& width, uint64_t& height);
    // True when the frame has a size that differs from the last one known; a frame without a
    // readable size gives false and is forgotten.
    bool HasResolutionChanged(uint8_t kind, const uint8_t* data, uint64_t size);

    // Stores the coded size and the box and output size the settings give it; the frame
    // analysis is not touched.
    void ComputeOutputSize(const SmVideoDecoderSettings& settings, uint32_t codedWidth, uint32_t codedHeight);
    // What the last ComputeOutputSize stored; 0 before any.
    uint32_t GetCodedWidth() const { return m_codedWidth; }
    uint32_t GetCodedHeight() const { return m_codedHeight; }
    uint32_t GetOutputWidth() const { return m_outputWidth; }
    uint32_t GetOutputHeight() const { return m_outputHeight; }
    uint32_t GetBoxWidth() const { return m_boxWidth; }
    uint32_t GetBoxHeight() const { return m_boxHeight; }

private:
    uint32_t m_codedWidth = 0;
    uint32_t m_codedHeight = 0;
    uint32_t m_outputWidth = 0;
    uint32_t m_outputHeight = 0;
    uint32_t m_boxWidth = 0;
    uint32_t m_boxHeight = 0;
    SmResolution m_lastSize;
    uint8_t m_kind = 0;
    std::unique_ptr<ImVideoAnalyzer> m_analyzer;
};
} // namespace NmMediaProcessing
