#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/AV1FrameHeader.h"
#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeader.h"

#include <cstdint>
#include <optional>

namespace NmMediaProcessing
{
// What the AV1 parser learnt of one temporal unit.
class ImAV1VideoParserResult
{
public:
    virtual ~ImAV1VideoParserResult() = default;

    // The unit's sequence header, null when it carried none.
    virtual const ImAV1SequenceHeader* GetSequenceHeader() const = 0;
    // The header of the unit's frame, null when it carried none.
    virtual const ImAV1FrameHeader* GetFrameHeader() const = 0;
    // A frame header of a key frame (one that shows an earlier key frame included).
    virtual bool IsKeyFrame() const = 0;
    // The frame's render size; 0 without a frame header.
    virtual uint32_t GetRenderWidth() const = 0;
    virtual uint32_t GetRenderHeight() const = 0;
};

class CmAV1VideoParserResult final : public ImAV1VideoParserResult
{
public:
    const ImAV1SequenceHeader* GetSequenceHeader() const override
    {
        return m_sequenceHeader ? &*m_sequenceHeader : nullptr;
    }
    const ImAV1FrameHeader* GetFrameHeader() const override { return m_frameHeader ? &*m_frameHeader : nullptr; }
    bool IsKeyFrame() const override
    {
        return m_frameHeader && m_frameHeader->HasFrameType() &&
               m_frameHeader->frame_type == CmAV1FrameHeader::KEY_FRAME;
    }
    uint32_t GetRenderWidth() const override { return m_frameHeader ? m_frameHeader->RenderWidth : 0; }
    uint32_t GetRenderHeight() const override { return m_frameHeader ? m_frameHeader->RenderHeight : 0; }

    // The concrete headers, for tests and for the parser that fills them.
    const std::optional<CmAV1SequenceHeader>& SequenceHeader() const { return m_sequenceHeader; }
    const std::optional<CmAV1FrameHeader>& FrameHeader() const { return m_frameHeader; }
    void SetSequenceHeader(const CmAV1SequenceHeader& header) { m_sequenceHeader = header; }
    void SetFrameHeader(const CmAV1FrameHeader& header) { m_frameHeader = header; }

private:
    std::optional<CmAV1SequenceHeader> m_sequenceHeader;
    std::optional<CmAV1FrameHeader> m_frameHeader;
};
} // namespace NmMediaProcessing
