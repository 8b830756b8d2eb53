#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoUnitStreamSplitter.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// A sequence splitter over a unit splitter and a parser that reports, per unit, whether it begins
// an access unit (as ImH264VideoParser does): hands out one access unit per Split call and checks
// that the buffer is one sequence, a key frame at index 0 and non-key frames at 1, 2, ..., where
// the two fields of a pair share an index. The parser's state lives across the calls of one
// buffer and is cleared between buffers. Picture types of the result: 1 a frame of a
// progressive-only stream, 2 a frame of a stream that may use fields, 3 a top field, 4 a bottom
// field.
template <class UnitSplitter, class Parser> class CmVideoSequenceSplitterSpecificCodec : public ImVideoSequenceSplitter
{
public:
    CmVideoSequenceSplitterSpecificCodec()
        : m_unitSplitter(std::make_unique<UnitSplitter>())
        , m_parser(std::make_unique<Parser>())
    {
        Reset();
    }

    // A malformed sequence gives false after a reset; misuse throws the integrity error.
    bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) override;

    void Reset() override
    {
        m_parser->Reset();
        m_parser->SetSettings(typename Parser::Settings());
        m_unitSplitter->Reset();
        m_continuation = false;
        m_buffer = nullptr;
        m_size = 0;
        m_nextFrameOffset = 0;
        m_resumeOffset = 0;
        m_nextPicture = false;
        m_nextKeyFrame = false;
        m_nextPictureType = 0;
        m_frameIndex = 0;
        m_lastPictureType = 0;
        m_firstFieldType = 0;
    }

    // The parser's picture structures 1 to 5 as the result's picture types 0 to 4; any other
    // value throws the integrity error code 1.
    static uint32_t ConvertParserPictureType(uint32_t structure)
    {
        if (structure < 1 || structure > 5)
            throw NmError::CmIntegrityError(QM_LOCATION, "Invalid parser picture type for conversion", 1);
        return structure - 1;
    }

private:
    static constexpr uint32_t TopField = 3;
    static constexpr uint32_t BottomField = 4;

    struct SmPicture
    {
        bool present = false;
        bool keyFrame = false;
        uint32_t type = 0;
    };

    static bool IsField(uint32_t type) { return type == TopField || type == BottomField; }

    // Parses the unit at `offset`; false when it fails, quietly or with a parser error.
    bool ParseUnit(const uint8_t* data, uint64_t offset, uint64_t length, typename Parser::Result& parsed)
    {
        m_source.Clear();
        m_source.Append(data + offset, length);
        try
        {
            return m_parser->ParseVideoUnit(m_source, parsed) && parsed.isValid;
        }
        catch (const CmVideoParserError&)
        {
            return false;
        }
    }

    bool Fail()
    {
        Reset();
        return false;
    }

    bool m_continuation = false;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_size = 0;
    uint64_t m_nextFrameOffset = 0;
    uint64_t m_resumeOffset = 0;
    bool m_nextPicture = false;
    bool m_nextKeyFrame = false;
    uint32_t m_nextPictureType = 0;
    uint64_t m_frameIndex = 0;
    uint32_t m_lastPictureType = 0;
    uint32_t m_firstFieldType = 0;
    std::unique_ptr<ImVideoUnitStreamSplitter> m_unitSplitter;
    std::unique_ptr<Parser> m_parser;
    // Kept from unit to unit, so that its span list is not allocated again each time.
    CmVideoParserDataSourceBufferSpan m_source;
};

template <class UnitSplitter, class Parser>
bool CmVideoSequenceSplitterSpecificCodec<UnitSplitter, Parser>::Split(const uint8_t* data, uint64_t size,
                                                                       SmVideoSequenceSplitResult& result)
{
    result.Clear();
    if (data == nullptr || size == 0)
    {
        Reset();
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for splitting (NULL and/or zero-length)", 2);
    }
    const bool atStart = !m_continuation;
    uint64_t frameBegin = 0;
    uint64_t position = 0;
    SmPicture current;
    if (m_continuation)
    {
        if (data != m_buffer || size != m_size)
        {
            Reset();
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Invalid source data parameters for re-use by sequence splitter", 3);
        }
        frameBegin = m_nextFrameOffset;
        position = m_resumeOffset;
        current = {m_nextPicture, m_nextKeyFrame, m_nextPictureType};
    }

    // At the start of a buffer the frame begins with the first unit that begins an access unit.
    bool begun = !atStart;
    // Where the frame ends if the next unit that begins an access unit confirms it; none yet.
    constexpr uint64_t NoCandidate = UINT64_MAX;
    uint64_t candidateEnd = NoCandidate;
    bool nextBegun = false;
    // A recovery point message came before the first slice of the current frame.
    bool recoveryPoint = false;
    uint64_t frameEnd = size;
    SmPicture next;
    while (position < size)
    {
        const uint64_t rest = size - position;
        SmVideoUnitSplitResult found;
        if (!m_unitSplitter->FindVideoUnit(data + position, rest, found))
            return Fail();
        if (found.length == 0)
            break;
        if (found.offset > rest || found.length > rest || found.offset > rest - found.length)
        {
            Reset();
            throw NmError::CmIntegrityError(QM_LOCATION, "Invalid video unit splitting position!", 1);
        }
        const uint64_t unitOffset = position + found.offset;
        typename Parser::Result parsed;
        if (!ParseUnit(data, unitOffset, found.length, parsed))
            return Fail();
        switch (parsed.accessUnitStartState)
        {
        case BeginsAccessUnit:
            if (!begun)
            {
                begun = true;
                frameBegin = unitOffset;
            }
            else
            {
                frameEnd = candidateEnd != NoCandidate ? candidateEnd : unitOffset;
                nextBegun = true;
            }
            break;
        case MayBeginAccessUnit:
            if (candidateEnd == NoCandidate)
                candidateEnd = unitOffset;
            break;
        case ContinuesAccessUnit:
        case NoUnitYet:
            if (!begun)
                return Fail();
            candidateEnd = NoCandidate;
            break;
        default:
            Reset();
            throw NmError::CmIntegrityError(QM_LOCATION, "Impossible video parsing video unit start state!", 1);
        }
        if (parsed.hasRecoveryPoint && !nextBegun)
            recoveryPoint = true;
        // Only the first slice of a frame decides its kind. Partitions B and C carry no picture
        // structure: their partition A has decided it. Besides an IDR picture, the buffer's first
        // frame is its key frame where open GOPs and intra refresh begin their groups: an intra
        // picture, or any picture after a recovery point; the packet that began the block was
        // marked key for it. Further on such pictures are ordinary frames of the block.
        if (parsed.isVcl && parsed.pictureStructure != 0 && (nextBegun || !current.present))
        {
            const bool first = atStart && !nextBegun;
            const bool key = parsed.isIdr || (first && (parsed.isIntra || recoveryPoint));
            (nextBegun ? next : current) = SmPicture{true, key, ConvertParserPictureType(parsed.pictureStructure)};
        }
        position = unitOffset + found.length;
        if (nextBegun)
            break;
    }
    // A buffer without any unit that begins an access unit holds no frame either.
    if (!begun || !current.present)
        return Fail();

    uint64_t index = atStart ? m_frameIndex : m_frameIndex + 1;
    bool secondField = false;
    if (IsField(current.type))
    {
        if (m_firstFieldType == 0)
            m_firstFieldType = current.type;
        if (IsField(m_lastPictureType) && m_lastPictureType != current.type && current.type != m_firstFieldType)
        {
            secondField = true;
            index = m_frameIndex;
        }
    }
    if (current.keyFrame ? index != 0 : (index == 0 && !secondField))
        return Fail();
    m_frameIndex = index;
    m_lastPictureType = current.type;

    result.m_keyFrame = current.keyFrame;
    result.m_offset = frameBegin;
    result.m_length = frameEnd - frameBegin;
    result.m_frameIndex = index;
    result.m_pictureType = current.type;
    result.m_moreFrames = frameEnd < size;
    if (!result.m_moreFrames)
    {
        Reset();
        return true;
    }
    m_continuation = true;
    m_buffer = data;
    m_size = size;
    m_nextFrameOffset = frameEnd;
    m_resumeOffset = position;
    m_nextPicture = next.present;
    m_nextKeyFrame = next.keyFrame;
    m_nextPictureType = next.type;
    return true;
}
} // namespace NmMediaProcessing
