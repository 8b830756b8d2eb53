#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// One frame found by a sequence splitter in the buffer it was given.
struct SmVideoSequenceSplitResult
{
    // The frame is a key (intra) frame.
    bool m_keyFrame = false;
    // More frames follow in the same buffer: call Split again with the same pointer and size.
    bool m_moreFrames = false;
    // The frame's bytes are buffer[m_offset, m_offset + m_length).
    uint64_t m_offset = 0;
    uint64_t m_length = 0;
    // Index within the sequence, 0 for its first frame.
    uint64_t m_frameIndex = 0;
    // The splitter's picture type; each splitter says what its values mean.
    uint32_t m_pictureType = 0;

    void Clear() { *this = SmVideoSequenceSplitResult(); }
};
} // namespace NmMediaProcessing
