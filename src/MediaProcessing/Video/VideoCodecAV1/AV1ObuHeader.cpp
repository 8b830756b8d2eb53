/*
 * Reads the OBU header and AV1's two variable-length number formats from the caller's bit reader,
 * which is left just behind the last bit consumed. Reads follow the bit order of the stream, so
 * none may be moved or dropped, even where the value is ignored.
 */
#include "MediaProcessing/Video/VideoCodecAV1/AV1ObuHeader.h"

#include "Primitives/BitStream/BitReader.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing::NmAV1VideoParser
{
namespace
{
constexpr uint32_t Leb128MaximumBytes = 8;
constexpr uint32_t UvlcMaximumZeros = 32;
} // namespace

SmAV1ObuHeader ParseOBUHeader(NmBitStream::CmBitReader& reader, uint64_t totalSize)
{
    if (reader.ReadBits(1) != 0)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Forbidden bit in OBU header is not 0. This could indicate that the data that "
                                        "is being parsed is not valid AV1 data.",
                                        1);
    SmAV1ObuHeader header;
    header.obu_type = static_cast<uint8_t>(reader.ReadBits(4));
    header.obu_extension_flag = reader.ReadBits(1) != 0;
    // Kept for later, because the size field follows the optional extension byte. Without one, a
    // total of 302 with an extension gives 302 - 1 - 1 = 300.
    const bool hasSizeField = reader.ReadBits(1) != 0;
    reader.ReadBits(1);
    if (header.obu_extension_flag)
    {
        header.temporal_id = static_cast<uint8_t>(reader.ReadBits(3));
        header.spatial_id = static_cast<uint8_t>(reader.ReadBits(2));
        reader.ReadBits(3);
    }
    // The header's bytes have been read, so the total size holds them.
    header.obu_size = hasSizeField ? ReadLeb128(reader) : totalSize - 1 - (header.obu_extension_flag ? 1 : 0);
    return header;
}

uint32_t ReadUvlc(NmBitStream::CmBitReader& reader)
{
    uint32_t zeros = 0;
    while (reader.ReadBits(1) == 0)
    {
        // Returns on the 33rd zero, so a long run of zeros cannot keep the loop going.
        if (zeros == UvlcMaximumZeros)
            return UINT32_MAX;
        ++zeros;
    }
    // Catches exactly 32 zeros followed by a one; shifting a 32-bit 1 by 32 would be undefined.
    if (zeros >= UvlcMaximumZeros)
        return UINT32_MAX;
    // For the bits 001 11, two zeros give 4 - 1 = 3, and the suffix 3 makes 6.
    return (uint32_t{1} << zeros) - 1 + reader.ReadBits(zeros);
}

uint64_t ReadLeb128(NmBitStream::CmBitReader& reader)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < Leb128MaximumBytes; ++i)
    {
        const uint32_t byte = reader.ReadBits(8);
        // Low groups come first: 0xE4 0x1B gives 100 + (27 << 7) = 3556. The widening comes before
        // the shift, which reaches 49.
        value |= uint64_t{byte & 0x7F} << (7 * i);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}
} // namespace NmMediaProcessing::NmAV1VideoParser
