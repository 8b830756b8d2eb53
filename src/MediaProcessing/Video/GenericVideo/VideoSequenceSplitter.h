#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitResult.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Cuts a buffer that holds one sequence (a key frame and the frames that depend on it) into its
// frames, one frame per Split call. Belongs to one thread at a time; misuse is an integrity error,
// a stream that cannot be split gives false.
class ImVideoSequenceSplitter
{
public:
    virtual ~ImVideoSequenceSplitter() = default;

    // Finds the next frame of the `size` bytes at `data`; every call clears `result` first. While
    // `result.m_moreFrames` is true the caller gives the very same pointer and size again, once per
    // frame.
    virtual bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) = 0;
    // Forgets any continuation.
    virtual void Reset() = 0;
};
} // namespace NmMediaProcessing
