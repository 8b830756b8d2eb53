#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Finds the picture size of H.265 Annex B buffers: the size of the buffer's SPS when the buffer
// also holds a random-access picture (IDR, CRA or BLA), remembered for the buffers after it that
// give none. Units the parser
// cannot read are passed over, so a malformed buffer gives the remembered size or false.
class CmVideoAnalyzerH265 final : public ImVideoAnalyzer
{
public:
    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override;

private:
    bool m_known = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
};
} // namespace NmMediaProcessing
