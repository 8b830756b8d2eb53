#pragma once

#include "Platform/MediaSdk/MediaSdk.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// An audio frame record for the Media SDK that owns its Data, with the encoder's in-use flag.
class CmMfxAudioFrame
{
public:
    CmMfxAudioFrame() = default;
    CmMfxAudioFrame(const CmMfxAudioFrame&) = delete;
    CmMfxAudioFrame& operator=(const CmMfxAudioFrame&) = delete;

    // A new Data buffer of `size` bytes in place of the old one; MaxLength := size.
    void Allocate(uint32_t size)
    {
        m_buffer = std::make_unique<uint8_t[]>(size);
        m_frame.Data = m_buffer.get();
        m_frame.MaxLength = size;
    }
    bool IsFree() const { return m_frame.Locked == 0 && !m_inUse; }

    mfxAudioFrame m_frame{};
    bool m_inUse = false;

private:
    std::unique_ptr<uint8_t[]> m_buffer;
};

// A bitstream record for the Media SDK that owns its Data.
class CmMfxBitStream
{
public:
    explicit CmMfxBitStream(uint32_t size)
        : m_buffer(std::make_unique<uint8_t[]>(size))
    {
        m_bitstream.Data = m_buffer.get();
        m_bitstream.MaxLength = size;
    }
    CmMfxBitStream(const CmMfxBitStream&) = delete;
    CmMfxBitStream& operator=(const CmMfxBitStream&) = delete;

    mfxBitstream m_bitstream{};

private:
    std::unique_ptr<uint8_t[]> m_buffer;
};
} // namespace NmMediaProcessing
