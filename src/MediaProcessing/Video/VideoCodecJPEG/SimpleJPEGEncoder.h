#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/GenericVideo/SimpleJPEGEncoder.h"
#include "Platform/Jpeg/BaseStream.h"
#include "Platform/Jpeg/JPEGEncoder.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Baseline JPEG files of gray images (one component) and of every other image as YCbCr 4:2:0,
// with the comment "HV" and JFIF densities of units 0. The output memory, the codec and the
// planes of a converted picture are kept for the next picture, so steady encoding allocates
// nothing.
class CmSimpleJPEGEncoder : public ImSimpleJPEGEncoder
{
public:
    // The growing memory the codec writes the file into: it starts at 64 KiB and grows by at
    // least a quarter; a file that would need more than 16 MiB fails.
    class CmMemoryDataOutputBuffer : public UIC::BaseStreamOutput
    {
    public:
        static constexpr uint64_t Limit = 16777216;

        CmMemoryDataOutputBuffer() = default;
        CmMemoryDataOutputBuffer(const CmMemoryDataOutputBuffer&) = delete;
        CmMemoryDataOutputBuffer& operator=(const CmMemoryDataOutputBuffer&) = delete;
        ~CmMemoryDataOutputBuffer() override;

        // The capacity.
        TStatus Size(uint64_t& size) override;
        // The bytes written.
        TStatus Position(uint64_t& position) override;
        TStatus Write(const void* data, uint64_t count, uint64_t& written) override;
        TStatus Seek(int64_t offset, int origin) override;

        uint8_t* Data() const { return m_data; }
        uint64_t Written() const { return m_size; }
        void Rewind() { m_size = 0; }

    private:
        uint8_t* m_data = nullptr;
        uint64_t m_capacity = 0;
        uint64_t m_size = 0;
    };

    bool Encode(const CmImage& image, uint64_t quality, uint8_t*& data, uint64_t& size, bool writeAspect) override;
    void Reset() override;

private:
    CmMemoryDataOutputBuffer m_output;
    UIC::CJPEGEncoder m_encoder;
    // The full-range YCbCr (or gray) picture last encoded, while its planes are its own.
    CmImage m_planar;
};
} // namespace NmMediaProcessing
