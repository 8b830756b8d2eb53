#pragma once

#include "Primitives/Common/InputStream.h"

#include <cstdint>

namespace NmBitStream
{
// Reads values of up to 32 bits, most significant bit first, from a byte stream that the caller
// owns and keeps alive. Bytes are fetched one at a time with blocking reads, only when the bits
// before them are used up, so a short stream shows only when a bit beyond its end is asked for.
class CmBitReader
{
public:
    CmBitReader() = default;
    CmBitReader(const CmBitReader&) = delete;
    CmBitReader& operator=(const CmBitReader&) = delete;

    // Back to the state of a new reader: no stream, nothing consumed.
    void Reset();

    // Attaches `stream` and loads its first byte; a stream that delivers none leaves the reader
    // without a stream.
    void SetInputStream(NmCommon::ImInputStream* stream);

    // The next `count` bits as the low bits of the result. Throws CmBitStreamError code 2 for
    // more than 32 bits (nothing consumed) and code 1 when the stream runs out; the bits read
    // before running out stay consumed.
    uint32_t ReadBits(uint32_t count);

    // Drops `count` bits; stops quietly where the stream runs out.
    void SkipBits(uint64_t count);

    // Bits consumed since the stream was attached.
    uint64_t GetBitPosition() const;

private:
    NmCommon::ImInputStream* m_stream = nullptr;
    // 0 to 8; 8 means the current byte is used up.
    uint32_t m_bitIndex = 8;
    uint8_t m_currentByte = 0;
    uint64_t m_bytesRead = 0;
};
} // namespace NmBitStream
