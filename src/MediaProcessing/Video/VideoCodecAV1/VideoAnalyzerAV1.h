#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Finds the render size of AV1 temporal units: that of the last key frame, else that of the
// unit's own frame. Its one parser keeps the sequence header and reference slots from buffer to
// buffer; a unit the parser refuses counts as one without a size.
class CmVideoAnalyzerAV1 final : public ImVideoAnalyzer
{
public:
    explicit CmVideoAnalyzerAV1(std::unique_ptr<CmVideoParserAV1> parser);

    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override;

private:
    std::unique_ptr<CmVideoParserAV1> m_parser;
    bool m_known = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
};
} // namespace NmMediaProcessing
