#pragma once

#include "Primitives/Common/InputOutputStream.h"

#include <cstdint>
#include <memory>

namespace NmDatabase
{
enum EmChunkType : uint32_t
{
    ChunkTypeFile = 1,
    ChunkTypeProperty = 2,
};

// One unit of a table dump: a byte buffer that reads and writes like any other stream, so the
// dump writer, the dump reader and the protocol handle it alike. Its body starts with a
// big-endian type word (CmFileChunk, CmPropertyChunk). The protocol fills a received chunk
// straight into GetBuffer and then calls SetSize. A chunk belongs to one thread at a time.
class CmChunk : public NmCommon::ImInputOutputStream
{
public:
    CmChunk();
    // An owned buffer of `length` bytes; size and positions 0.
    explicit CmChunk(uint64_t length);
    ~CmChunk() override;
    CmChunk(const CmChunk&) = delete;
    CmChunk& operator=(const CmChunk&) = delete;

    // Copies what is left between the read position and the size; 0 at the end.
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // Copies what fits between the write position and the length; the size follows the write
    // position. A full buffer takes nothing.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override {}

    // Size := n, both positions 0. More than the length: integrity error code 2, nothing changes.
    void SetSize(uint64_t n);
    // 1 or 2 from the first word. Shorter than 4 bytes or another number: NmError::CmError.
    uint32_t GetType() const;

    uint8_t* GetBuffer() { return m_buffer.get(); }
    const uint8_t* GetBuffer() const { return m_buffer.get(); }
    uint64_t GetSize() const { return m_size; }
    uint64_t GetLength() const { return m_length; }

    // Replaces the buffer by an owned one of `length` bytes, left uncleared; size and length
    // := length, positions 0. For the chunk views that fill a whole body at once. An owned
    // buffer at least that large is kept (its bytes are then those of the last use).
    void ReplaceBuffer(uint64_t length);
    // Exchanges buffers, sizes and positions with `other`.
    void Swap(CmChunk& other) noexcept;

private:
    uint64_t m_size = 0;
    uint64_t m_readPosition = 0;
    uint64_t m_writePosition = 0;
    uint64_t m_length = 0;
    // Of the owned buffer, which may exceed the length after ReplaceBuffer.
    uint64_t m_capacity = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
};

// Big-endian words of chunk bodies.
void WriteChunkWord(uint8_t* at, uint32_t value);
uint32_t ReadChunkWord(const uint8_t* at);
} // namespace NmDatabase
