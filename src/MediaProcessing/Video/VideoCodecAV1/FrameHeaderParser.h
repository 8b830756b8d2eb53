#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/AV1FrameHeader.h"
#include "MediaProcessing/Video/VideoCodecAV1/AV1ObuHeader.h"
#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeader.h"

#include <array>
#include <cstdint>

namespace NmBitStream
{
class CmBitReader;
}

namespace NmMediaProcessing
{
// What later frame headers need of the frames in the 8 reference slots; all zero at first.
struct SmAV1ReferenceState
{
    std::array<uint8_t, 8> RefFrameType{};
    std::array<uint8_t, 8> RefOrderHint{};
    std::array<uint32_t, 8> RefFrameId{};
    std::array<uint32_t, 8> RefUpscaledWidth{};
    std::array<uint32_t, 8> RefFrameHeight{};
    std::array<uint32_t, 8> RefRenderWidth{};
    std::array<uint32_t, 8> RefRenderHeight{};
};

// Reads the uncompressed header of an AV1 frame far enough to know its type, whether it is
// shown, its order hint, the slots it refreshes and its frame and render size, and refreshes
// those slots. Everything after the size (filters, quantisation, tiles) is left to the caller to
// skip.
class CmFrameHeaderParser
{
public:
    // `reader` stands at the OBU's payload. A frame shown again (show_existing_frame) takes the
    // type, order hint and sizes of its slot and changes no slot. Throws the integrity error code 1 when a frame id
    // does not match its reference slot; a read past the end throws the bit reader's error. The slots change only once
    // the header has been read, except that a shown key frame clears their order hints first.
    static CmAV1FrameHeader& ParseFrameHeaderOBU(SmAV1ReferenceState& state, CmAV1FrameHeader& header,
                                                 NmBitStream::CmBitReader& reader,
                                                 const NmAV1VideoParser::SmAV1ObuHeader& obu,
                                                 const CmAV1SequenceHeader& sequence);
};
} // namespace NmMediaProcessing
