#pragma once

#include "MediaProcessing/Audio/AudioCodecAAC/MfxAudioBuffers.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmGenericByteData
{
class CmGenericAudioStreamDataPacket;
}

namespace NmMediaProcessing
{
class CmRawAudioData;

// The encoder's input frames of one frame size, recycled: input below a frame size waits in a
// partial frame that the next input completes, and when one is started at most one spare free
// frame stays.
class CmMfxAudioFramePool
{
public:
    explicit CmMfxAudioFramePool(uint64_t frameSize)
        : m_frameSize(frameSize)
    {
    }

    // A whole frame of input taken from the front of `input`, or null when the input (kept in the
    // partial frame) does not make one.
    std::shared_ptr<CmMfxAudioFrame> GetNextFrame(CmRawAudioData& input);

    const std::vector<std::shared_ptr<CmMfxAudioFrame>>& Frames() const { return m_frames; }
    const std::shared_ptr<CmMfxAudioFrame>& PartialFrame() const { return m_partialFrame; }

private:
    std::shared_ptr<CmMfxAudioFrame> Acquire(const CmRawAudioData& input);
    void Fill(CmMfxAudioFrame& frame, CmRawAudioData& input) const;

    std::vector<std::shared_ptr<CmMfxAudioFrame>> m_frames;
    uint64_t m_frameSize;
    std::shared_ptr<CmMfxAudioFrame> m_partialFrame;
};

// The encoder's output bitstreams, gathered until a flush moves their bytes into a packet; after
// a flush the first, emptied, is handed out again.
class CmMfxBitStreamPool
{
public:
    explicit CmMfxBitStreamPool(uint32_t bufferSize)
        : m_bufferSize(bufferSize)
    {
    }

    std::shared_ptr<CmMfxBitStream> GetBitStream();
    // The bytes of every bitstream, in order, as the packet's payload.
    void FlushInto(NmGenericByteData::CmGenericAudioStreamDataPacket* packet);

    size_t Count() const { return m_bitstreams.size(); }

private:
    std::vector<std::shared_ptr<CmMfxBitStream>> m_bitstreams;
    uint32_t m_bufferSize;
    bool m_reuse = false;
};
} // namespace NmMediaProcessing
