/*
 * Sits between parser and scan decoder, keeping the latest frame's properties for later queries.
 */
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

namespace mx
{
void UndecodedMxPEGFrameReceiverWrapper::receiveUndecodedFrame(const SmUndecodedMxPEGFrame& frame)
{
    // Recorded before decoding, so size and key property are known even when decodeFrame throws.
    m_seen = true;
    m_width = frame.width;
    m_height = frame.height;
    m_keyFrame = frame.IsKeyFrame();
    if (m_decoder != nullptr)
        m_decoder->decodeFrame(frame);
}

bool UndecodedMxPEGFrameReceiverWrapper::frameSize(int32_t& width, int32_t& height) const
{
    width = m_seen ? m_width : 0;
    height = m_seen ? m_height : 0;
    return m_seen;
}

bool UndecodedMxPEGFrameReceiverWrapper::keyFrameProperty(bool& keyFrame) const
{
    keyFrame = m_seen && m_keyFrame;
    return m_seen;
}

// Forgets the last frame only; the decoder and the key-frames-only setting stay.
void UndecodedMxPEGFrameReceiverWrapper::reset()
{
    m_seen = false;
    m_width = 0;
    m_height = 0;
    m_keyFrame = false;
}
} // namespace mx
