#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/AV1VideoParser.h"
#include "MediaProcessing/Video/VideoCodecAV1/FrameHeaderParser.h"

#include <optional>
#include <vector>

namespace NmBitStream
{
class CmBitReader;
}

namespace NmMediaProcessing
{
// Walks the OBUs of AV1 temporal units: sequence headers, temporal delimiters, frame headers and
// frames (as far as their uncompressed header); the rest is skipped. A parser is discarded to
// start over: nothing it learnt is cleared between calls.
class CmVideoParserAV1 final : public ImAV1VideoParser
{
public:
    // An empty source, an OBU larger than the data, an OBU read beyond its size, a frame before
    // any sequence header and data that ends early throw the integrity error code 1; the state
    // keeps what the parse changed before.
    std::shared_ptr<ImAV1VideoParserResult> ParseVideoUnit(const ImVideoParserDataSource& source) override;

    // The OBU walk over the `size` bytes of `unit`, which `reader` reads from its first byte.
    void ParseOBUs(NmBitStream::CmBitReader& reader, uint64_t size, CmAV1VideoParserResult& result,
                   const std::vector<uint8_t>& unit);

    const std::optional<CmAV1SequenceHeader>& GetLastSequenceHeader() const { return m_sequenceHeader; }
    const SmAV1ReferenceState& GetReferenceState() const { return m_referenceState; }

private:
    CmAV1FrameHeader ParseFrameHeader(NmBitStream::CmBitReader& reader, const NmAV1VideoParser::SmAV1ObuHeader& obu);

    SmAV1ReferenceState m_referenceState;
    std::optional<CmAV1SequenceHeader> m_sequenceHeader;
    // From a frame header OBU to the next temporal delimiter.
    std::optional<CmAV1FrameHeader> m_frameHeader;
};
} // namespace NmMediaProcessing
