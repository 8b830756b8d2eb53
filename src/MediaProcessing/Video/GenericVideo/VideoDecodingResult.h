#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// What one decode call did. Every decode call resets it first.
struct SmVideoDecodingResult
{
    // The m_frameId of the frame whose picture this call output; 0xFFFFFFFF when none.
    uint32_t m_frameId = 0xFFFFFFFF;
    // Calling again can yield more output: with the same input (it held more than one picture, or
    // was not taken), or, while draining, with none.
    bool m_callAgain = false;
    // The call placed a new picture in the caller's surface or image.
    bool m_pictureProduced = false;
    // The decoder did not take this call's input; the caller gives it again. Draining sets it with
    // m_callAgain whenever a picture came out, so a drained picture never counts as taken input.
    bool m_inputNotConsumed = false;
    // The decoder that ran (EmDecoderImplementation 4 to 7); 0 until a back end sets it.
    uint32_t m_decoderImplementation = 0;

    void Reset() { *this = SmVideoDecodingResult(); }
};
} // namespace NmMediaProcessing
