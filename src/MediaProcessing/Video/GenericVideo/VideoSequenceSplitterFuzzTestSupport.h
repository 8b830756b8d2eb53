#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"

#include <cstdint>
#include <cstdlib>

namespace NmSplitterFuzz
{
// Splits the buffer twice (the splitter must start over after its last picture) and aborts when
// a picture leaves the buffer, overlaps the one before, an empty result promises more, or the
// calls do not end.
inline void SplitAndCheck(NmMediaProcessing::ImVideoSequenceSplitter& splitter, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    for (int round = 0; round < 2; ++round)
    {
        NmMediaProcessing::SmVideoSequenceSplitResult result;
        uint64_t end = 0;
        uint64_t calls = 0;
        do
        {
            if (!splitter.Split(data, size, result))
                break;
            if (++calls > size)
                std::abort();
            // An empty result (no picture in what is left) ends the buffer.
            if (result.m_length == 0)
            {
                if (result.m_moreFrames)
                    std::abort();
                break;
            }
            if (result.m_offset < end || result.m_offset > size || result.m_length > size - result.m_offset)
                std::abort();
            end = result.m_offset + result.m_length;
        } while (result.m_moreFrames);
    }
}
} // namespace NmSplitterFuzz
