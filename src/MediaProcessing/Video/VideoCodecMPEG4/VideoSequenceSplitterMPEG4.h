#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Cuts the bytes of one MPEG-4 part 2 sequence into its pictures (VOPs), one per Split call, and
// checks that the sequence is one intra picture followed by pictures that are not. The first
// start code of a sequence decides between MPEG-4 start codes (00 00 01) and the short-header
// (H.263 baseline) form; picture type of the result: 0 and 1 respectively.
class CmVideoSequenceSplitterMPEG4 final : public ImVideoSequenceSplitter
{
public:
    // A picture runs from the end of the one before (the buffer's start for the first, so the
    // stream headers come with it) to the next start code that opens something other than the
    // picture's own data, or to the end of the buffer. A buffer without any start code gives an
    // empty result and true at the start of a sequence; a malformed header, a sequence that does
    // not start with its only intra picture, or start codes without a picture give false after a
    // reset. A null or empty buffer, or another buffer while pictures remain in the last one,
    // throws the integrity error (codes 2 and 3) after a reset.
    bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) override;
    void Reset() override;

private:
    struct SmPicture
    {
        bool valid = false;
        bool intra = false;
        uint64_t end = 0;
    };

    SmPicture FindMpeg4Picture(const uint8_t* data, uint64_t begin, uint64_t size, bool& emptyAtEnd) const;
    SmPicture FindShortHeaderPicture(const uint8_t* data, uint64_t begin, uint64_t size) const;
    bool Fail();

    bool m_continuation = false;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_size = 0;
    uint64_t m_nextPicture = 0;
    uint64_t m_pictureCount = 0;
    bool m_shortHeader = false;
};
} // namespace NmMediaProcessing
