#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Cuts the bytes of one H.263 sequence (ITU-T H.263, with PLUSPTYPE pictures of H.263+) into its
// pictures at their picture start codes, one per Split call, and checks that the sequence is one
// intra picture followed by pictures that are not. Picture type of the result: 1.
class CmVideoSequenceSplitterH263 final : public ImVideoSequenceSplitter
{
public:
    // Starts the primitives the start-code search uses.
    CmVideoSequenceSplitterH263();

    // A picture runs from its start code (the buffer's start for the first) to the next picture
    // start code or the end of the buffer. A buffer without a picture start code gives an empty
    // result and true; a malformed picture header or a sequence that does not start with its only
    // intra picture gives false after a reset. A null or empty buffer, or another buffer while
    // pictures remain in the last one, throws the integrity error (codes 2 and 3) after a reset.
    bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) override;
    void Reset() override;

private:
    bool Fail();

    bool m_continuation = false;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_size = 0;
    uint64_t m_nextPicture = 0;
    uint64_t m_pictureCount = 0;
};
} // namespace NmMediaProcessing
