/*
 * Cuts raw audio into frames of one fixed size for the encoder and joins the encoder's output
 * bitstreams into one packet. On the input side GetNextFrame first tops up a waiting partial
 * frame, then takes a whole frame, then stores a short rest; Acquire picks the record and Fill
 * moves the bytes. On the output side GetBitStream hands out records in order and FlushInto
 * concatenates them, keeping one for reuse.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/MfxAudioPools.h"

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace NmMediaProcessing
{
std::shared_ptr<CmMfxAudioFrame> CmMfxAudioFramePool::GetNextFrame(CmRawAudioData& input)
{
    // Older bytes go first. With a frame size of 4096, 1000 bytes waiting and 5000 coming in, Fill
    // takes 3096 and the frame is returned, leaving 1904 in the input for the next call. If the
    // frame stays short, Fill has drained the input, so both branches below are skipped.
    if (m_partialFrame)
    {
        Fill(*m_partialFrame, input);
        if (m_partialFrame->m_frame.DataLength == m_frameSize)
        {
            // From here only the SDK's Locked count keeps the pool from reusing this frame, unless
            // the caller sets m_inUse again.
            m_partialFrame->m_inUse = false;
            return std::exchange(m_partialFrame, nullptr);
        }
    }
    if (input.GetSize() >= m_frameSize)
    {
        auto frame = Acquire(input);
        Fill(*frame, input);
        return frame;
    }
    if (input.GetSize() > 0)
    {
        auto frame = Acquire(input);
        Fill(*frame, input);
        // Must be set before the trimming below, or the waiting frame would count as free and
        // could be dropped or handed out with its bytes still needed.
        frame->m_inUse = true;
        m_partialFrame = frame;
        // One spare free frame is enough while input comes in pieces.
        bool spareKept = false;
        std::erase_if(m_frames,
                      [&](const std::shared_ptr<CmMfxAudioFrame>& candidate)
                      {
                          if (!candidate->IsFree())
                              return false;
                          if (!spareKept)
                          {
                              spareKept = true;
                              return false;
                          }
                          return true;
                      });
    }
    return nullptr;
}

std::shared_ptr<CmMfxAudioFrame> CmMfxAudioFramePool::Acquire(const CmRawAudioData& input)
{
    std::shared_ptr<CmMfxAudioFrame> acquired;
    // Prefers a free frame whose buffer already holds the input; the second loop accepts any free
    // one, which Fill can give a larger buffer.
    for (const auto& frame : m_frames)
        if (frame->IsFree() && frame->m_frame.MaxLength >= input.GetSize())
        {
            acquired = frame;
            break;
        }
    if (!acquired)
        for (const auto& frame : m_frames)
            if (frame->IsFree())
            {
                acquired = frame;
                break;
            }
    if (!acquired)
    {
        acquired = std::make_shared<CmMfxAudioFrame>();
        m_frames.push_back(acquired);
    }
    // Fill appends at DataLength and replaces a small buffer only when it is 0, so a recycled
    // frame has to start empty.
    acquired->m_frame.DataLength = 0;
    return acquired;
}

void CmMfxAudioFramePool::Fill(CmMfxAudioFrame& frame, CmRawAudioData& input) const
{
    mfxAudioFrame& record = frame.m_frame;
    // DataLength must not exceed the frame size, or this unsigned difference would wrap.
    const uint64_t count = std::min<uint64_t>(input.GetSize(), m_frameSize - record.DataLength);
    // Only an empty frame may get a new buffer, because Allocate discards the old bytes.
    if (record.DataLength == 0 && record.MaxLength < m_frameSize)
        frame.Allocate(static_cast<uint32_t>(m_frameSize));
    std::memcpy(record.Data + record.DataLength, input.GetData(), count);
    record.DataLength += static_cast<mfxU32>(count);
    record.BitPerSample = static_cast<mfxU16>(input.GetBitsPerSample());
    record.NumChannels = static_cast<mfxU16>(input.GetNumberOfChannels());
    record.SampleFrequency = static_cast<mfxU32>(input.GetSamplingRate());
    record.TimeStamp = ~mfxU64{0};
    input.Skip(count);
}

std::shared_ptr<CmMfxBitStream> CmMfxBitStreamPool::GetBitStream()
{
    // The flag is set only when a flush has left exactly one bitstream, so front() exists and is
    // already in the list.
    if (m_reuse)
    {
        m_reuse = false;
        return m_bitstreams.front();
    }
    auto bitstream = std::make_shared<CmMfxBitStream>(m_bufferSize);
    m_bitstreams.push_back(bitstream);
    return bitstream;
}

void CmMfxBitStreamPool::FlushInto(NmGenericByteData::CmGenericAudioStreamDataPacket* packet)
{
    if (packet == nullptr || m_bitstreams.empty() ||
        (m_bitstreams.size() == 1 && m_bitstreams.front()->m_bitstream.DataLength == 0))
        return;
    uint64_t total = 0;
    for (const auto& bitstream : m_bitstreams)
        total += bitstream->m_bitstream.DataLength;
    if (total > 0 && packet->Allocate(total))
    {
        uint8_t* out = packet->GetPayload();
        for (const auto& bitstream : m_bitstreams)
        {
            const mfxBitstream& record = bitstream->m_bitstream;
            std::memcpy(out, record.Data, record.DataLength);
            out += record.DataLength;
        }
    }
    m_bitstreams.front()->m_bitstream.DataLength = 0;
    // Drops the pool's references to all but the first; a bitstream still held elsewhere lives on.
    m_bitstreams.resize(1);
    m_reuse = true;
}
} // namespace NmMediaProcessing
