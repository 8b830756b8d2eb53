#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/Common/OutputStream.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

// The protocol's typed reads and writes over a byte stream. Read and Write block until the whole
// count has moved; a stream that ends first (it moves nothing) fails with CmRequestError, kind 2
// on input and kind 1 on output, instead of being asked for ever. The adapters hold no buffer and
// do not own their stream.
namespace NmDatabase
{
class ImBlockingInputStream : public NmCommon::ImInputStream
{
public:
    virtual void ReadBytes(void* buffer, uint64_t size) = 0;
    // A raw text of `size` bytes; the text grows as its bytes arrive, never ahead of them by more
    // than it has already received (64 KiB first).
    virtual void ReadString(std::string& text, uint64_t size) = 0;
    virtual uint32_t ReadUInt32() = 0;
    virtual uint64_t ReadUInt64() = 0;
    // A prefixed text: a 32-bit count, then the bytes.
    virtual void ReadString(std::string& text) = 0;
    virtual void ReadTimeStamp(NmTimeStamp::CmTimeStamp& stamp) = 0;
    virtual void ReadTimeSpan(NmTimeStamp::CmTimeSpan& span) = 0;
};

class ImBlockingOutputStream : public NmCommon::ImOutputStream
{
public:
    virtual void WriteBytes(const void* buffer, uint64_t size) = 0;
    virtual void WriteRawString(const std::string& text) = 0;
    virtual void WriteUInt32(uint32_t value) = 0;
    virtual void WriteUInt64(uint64_t value) = 0;
    // A prefixed text: the low 32 bits of its size, then the bytes.
    virtual void WriteString(const std::string& text) = 0;
    virtual void WriteTimeStamp(const NmTimeStamp::CmTimeStamp& stamp) = 0;
    virtual void WriteTimeSpan(const NmTimeStamp::CmTimeSpan& span) = 0;
};

// Numbers in the machine's byte order.
class BlockingInputStream : public ImBlockingInputStream
{
public:
    explicit BlockingInputStream(NmCommon::ImInputStream& input)
        : m_input(&input)
    {
    }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    void ReadBytes(void* buffer, uint64_t size) override;
    void ReadString(std::string& text, uint64_t size) override;
    uint32_t ReadUInt32() override;
    uint64_t ReadUInt64() override;
    void ReadString(std::string& text) override;
    void ReadTimeStamp(NmTimeStamp::CmTimeStamp& stamp) override;
    void ReadTimeSpan(NmTimeStamp::CmTimeSpan& span) override;

private:
    NmCommon::ImInputStream* m_input;
};

class BlockingOutputStream : public ImBlockingOutputStream
{
public:
    explicit BlockingOutputStream(NmCommon::ImOutputStream& output)
        : m_output(&output)
    {
    }

    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override;
    void WriteBytes(const void* buffer, uint64_t size) override;
    void WriteRawString(const std::string& text) override;
    void WriteUInt32(uint32_t value) override;
    void WriteUInt64(uint64_t value) override;
    void WriteString(const std::string& text) override;
    void WriteTimeStamp(const NmTimeStamp::CmTimeStamp& stamp) override;
    void WriteTimeSpan(const NmTimeStamp::CmTimeSpan& span) override;

private:
    NmCommon::ImOutputStream* m_output;
};

// Numbers most significant byte first: what the database protocol speaks.
class NetworkBlockingInputStream : public BlockingInputStream
{
public:
    using BlockingInputStream::BlockingInputStream;
    uint32_t ReadUInt32() override;
    uint64_t ReadUInt64() override;
};

class NetworkBlockingOutputStream : public BlockingOutputStream
{
public:
    using BlockingOutputStream::BlockingOutputStream;
    void WriteUInt32(uint32_t value) override;
    void WriteUInt64(uint64_t value) override;
};
} // namespace NmDatabase
