/*
 * Walks one AV1 temporal unit OBU by OBU and collects what its headers say into a result.
 * ParseVideoUnit copies the source into one buffer and gives ParseOBUs a bit reader over it;
 * ParseOBUs reads an OBU header, dispatches on the type and then skips to the end of the payload.
 * The sequence header, the current frame header and the reference state live in the parser, so the
 * units of a stream have to go to the same object in stream order.
 */
#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1ObuHeader.h"
#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeaderParser.h"
#include "Primitives/BitStream/BitReader.h"
#include "Primitives/BitStream/BitStreamError.h"
#include "Primitives/BitStream/ReadBuffer.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <sstream>

namespace NmMediaProcessing
{
namespace
{
// The OBU types the walk acts on; the payload of any other type is skipped by its size.
constexpr uint8_t ObuSequenceHeader = 1;
constexpr uint8_t ObuTemporalDelimiter = 2;
constexpr uint8_t ObuFrameHeader = 3;
constexpr uint8_t ObuFrame = 6;

[[noreturn]] void ThrowReadBeyondObu(uint64_t read, uint64_t allowed)
{
    std::ostringstream text;
    text << "Read more bits (" << read << ") than OBU size allows (" << allowed
         << "). This could indicate that the data that is being parsed is not valid AV1 data.";
    throw NmError::CmIntegrityError(QM_LOCATION, text.str(), 1);
}
} // namespace

std::shared_ptr<ImAV1VideoParserResult> CmVideoParserAV1::ParseVideoUnit(const ImVideoParserDataSource& source)
{
    const uint64_t size = source.GetSize();
    if (size == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "AV1 video parser received an empty data source.", 1);
    // The foundation reader reads a byte stream; the source's spans become one buffer for it.
    std::vector<uint8_t> unit(size);
    for (uint64_t i = 0; i < size; ++i)
        unit[i] = source.GetByte(i);
    NmBitStream::CmReadBuffer buffer(unit.data(), unit.size());
    NmBitStream::CmBitReader reader;
    reader.SetInputStream(&buffer);
    auto result = std::make_shared<CmAV1VideoParserResult>();
    // Reader errors such as data that ends early become the integrity error; a CmIntegrityError
    // thrown by the walk itself passes through with its own text.
    try
    {
        ParseOBUs(reader, size, *result, unit);
    }
    catch (const NmBitStream::CmBitStreamError&)
    {
        throw NmError::CmIntegrityError(QM_LOCATION, "AV1 bitstream parsing failed due to a data integrity error.", 1);
    }
    return result;
}

void CmVideoParserAV1::ParseOBUs(NmBitStream::CmBitReader& reader, uint64_t size, CmAV1VideoParserResult& result,
                                 const std::vector<uint8_t>& unit)
{
    // With 10 bytes, end is 80: after an OBU that ends at byte 9, 72 + 8 < 80 is false and the
    // walk stops.
    const uint64_t end = 8 * size;
    // A single byte left over after the last OBU is no OBU.
    while (reader.GetBitPosition() + 8 < end)
    {
        const uint64_t obuBegin = reader.GetBitPosition() / 8;
        // The bytes left are counted from the first byte of the OBU header, not from its payload.
        const NmAV1VideoParser::SmAV1ObuHeader obu = NmAV1VideoParser::ParseOBUHeader(reader, size - obuBegin);
        const uint64_t payloadBegin = reader.GetBitPosition();
        // Sizes up to 2^56 - 1 bytes: in bits they still fit 64 bits.
        const uint64_t payloadBits = 8 * obu.obu_size;
        if (end - payloadBegin < payloadBits)
            throw NmError::CmIntegrityError(QM_LOCATION, "Invalid OBU size encountered", 1);
        switch (obu.obu_type)
        {
        case ObuSequenceHeader:
        {
            m_sequenceHeader = NmAV1VideoParser::ParseSequenceHeaderOBU(reader, obu.obu_size);
            const auto first = unit.begin() + static_cast<std::ptrdiff_t>(obuBegin);
            // The copy spans the OBU header and the payload: a header of 2 bytes and a payload of
            // 11 give 13 bytes.
            m_sequenceHeader->raw_bytes.assign(
                first, first + static_cast<std::ptrdiff_t>(payloadBegin / 8 - obuBegin + obu.obu_size));
            result.SetSequenceHeader(*m_sequenceHeader);
            break;
        }
        case ObuTemporalDelimiter: m_frameHeader.reset(); break;
        case ObuFrameHeader:
            // Later copies of the frame header in the same temporal unit repeat it.
            if (!m_frameHeader)
            {
                const CmAV1FrameHeader header = ParseFrameHeader(reader, obu);
                // A header that shows an existing frame does not become current, so the next frame
                // header OBU is still read.
                if (header.show_existing_frame == 0)
                    m_frameHeader = header;
                result.SetFrameHeader(header);
            }
            break;
        case ObuFrame:
        {
            // The OBU's own header is parsed even when a frame header OBU is current, but the
            // current one is what the result reports.
            const CmAV1FrameHeader header = ParseFrameHeader(reader, obu);
            result.SetFrameHeader(m_frameHeader ? *m_frameHeader : header);
            break;
        }
        default: break;
        }
        // The check has to come before the skip: with read above payloadBits the unsigned
        // difference below would wrap.
        const uint64_t read = reader.GetBitPosition() - payloadBegin;
        if (read > payloadBits)
            ThrowReadBeyondObu(read, payloadBits);
        // Passes over what follows the parsed header, or the whole payload of an ignored OBU, so
        // that the next pass starts at an OBU header.
        reader.SkipBits(payloadBits - read);
    }
}

CmAV1FrameHeader CmVideoParserAV1::ParseFrameHeader(NmBitStream::CmBitReader& reader,
                                                    const NmAV1VideoParser::SmAV1ObuHeader& obu)
{
    // The sequence header may stem from an earlier unit, as temporal delimiters do not clear it.
    if (!m_sequenceHeader)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Frame header OBU encountered before sequence header OBU. This could indicate "
                                        "that the data that is being parsed is not valid AV1 data.",
                                        1);
    CmAV1FrameHeader header;
    CmFrameHeaderParser::ParseFrameHeaderOBU(m_referenceState, header, reader, obu, *m_sequenceHeader);
    return header;
}
} // namespace NmMediaProcessing
