#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The byte streams that signatures are written to and read from. They borrow their buffers and
// never grow them: a counting pass gives the exact size first. Failures are CmDatabaseError.
namespace NmDatabase::Signatures
{
class ISerializationInputStream
{
public:
    virtual uint8_t ReadByte() = 0;
    virtual bool AtEnd() const = 0;
    virtual void Unget() = 0;
    virtual ~ISerializationInputStream() = default;
};

// "Buffer overflow" when read past the end, "Buffer underflow" when stepped back before the start.
class BufferInputStream : public ISerializationInputStream
{
public:
    BufferInputStream(const uint8_t* data, size_t size);
    uint8_t ReadByte() override;
    bool AtEnd() const override { return m_position >= m_size; }
    void Unget() override;
    size_t Remaining() const { return m_size - m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

class BaseSerializationOutputStream
{
public:
    virtual void WriteByte(uint8_t byte) = 0;
    void WriteBytes(const std::string& bytes) { WriteBytes(bytes.data(), bytes.size()); }
    // Byte by byte unless a stream takes the run at once, with the same outcome.
    virtual void WriteBytes(const char* bytes, size_t size);
    virtual ~BaseSerializationOutputStream() = default;
};

// "Buffer overflow" when written past the end.
class BufferOutputStream : public BaseSerializationOutputStream
{
public:
    BufferOutputStream(uint8_t* data, size_t size);
    void WriteByte(uint8_t byte) override;
    // What fits is written before the overflow is refused.
    void WriteBytes(const char* bytes, size_t size) override;
    using BaseSerializationOutputStream::WriteBytes;

private:
    uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

class OutputStreamCounter : public BaseSerializationOutputStream
{
public:
    void WriteByte(uint8_t) override { ++m_count; }
    void WriteBytes(const char*, size_t size) override { m_count += size; }
    using BaseSerializationOutputStream::WriteBytes;
    size_t GetCount() const { return m_count; }

private:
    size_t m_count = 0;
};
} // namespace NmDatabase::Signatures
