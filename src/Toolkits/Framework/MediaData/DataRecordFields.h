#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// The fields of a data record (DataRecordCodec.h): the type codes, the widths that bound names,
// counts and lengths, the double's wire form, and the big-endian writer and reader. Multi-byte
// fields are written with shifts, so the bytes are network order on any host.
namespace NmToolkit::NmDataRecord
{
enum record_type_t : uint8_t
{
    ErrorRecord = 0,
    EventRecord = 1,
    SearchRecord = 2,
    MediaRecord = 3,
    LiveStatusRecord = 4,
};

enum property_type_t : uint8_t
{
    BooleanValue = 0,
    ByteArrayValue = 1,
    DoubleValue = 2,
    Int32Value = 3,
    Int64Value = 4,
    StringValue = 5,
    UTCTimeValue = 6,
};

// Type and property count.
constexpr uint64_t kRecordHeadSize = 3;
// Property type and name length.
constexpr uint64_t kEntryHeadSize = 3;
// What a 2-byte name length and property count can say, and a 4-byte text or array length.
constexpr uint64_t kMaxNameLength = 0xFFFF;
constexpr uint64_t kMaxPropertyCount = 0xFFFF;
constexpr uint64_t kMaxLength32 = 0xFFFF'FFFF;

// A double travels as a class, and for finite values as frexp's exponent and its mantissa
// scaled to a signed 64-bit integer, so the peer needs no particular floating-point layout.
enum double_class_t : uint8_t
{
    NotANumber = 1,
    NegativeInfinity = 2,
    PositiveInfinity = 3,
    Finite = 4,
};

struct SmEncodedDouble
{
    uint8_t doubleClass;
    int32_t exponent;
    int64_t mantissa;
};
constexpr uint64_t kDoubleValueSize = 1 + 4 + 8;

inline SmEncodedDouble EncodeDouble(double value)
{
    if (std::isnan(value))
        return {NotANumber, 0, 0};
    if (std::isinf(value))
        return {value < 0 ? NegativeInfinity : PositiveInfinity, 0, 0};
    int exponent = 0;
    // |fraction| lies in [0.5, 1), so scaled by 2^63 it fits and keeps all 53 bits.
    const double fraction = std::frexp(value, &exponent);
    return {Finite, exponent, static_cast<int64_t>(fraction * 0x1p63)};
}

// Classes other than the four read as NaN.
inline double DecodeDouble(const SmEncodedDouble& encoded)
{
    switch (encoded.doubleClass)
    {
    case Finite: return std::ldexp(static_cast<double>(encoded.mantissa) * 0x1p-63, encoded.exponent);
    case PositiveInfinity: return HUGE_VAL;
    case NegativeInfinity: return -HUGE_VAL;
    default: return std::nan("");
    }
}

// Writes fields at a cursor into a buffer the caller sized.
class CmRecordWriter
{
public:
    explicit CmRecordWriter(uint8_t* at)
        : m_at(at)
    {
    }

    void Byte(uint8_t value) { *m_at++ = value; }
    template <class T> void BigEndian(T value)
    {
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (int shift = 8 * static_cast<int>(sizeof(T)) - 8; shift >= 0; shift -= 8)
            *m_at++ = static_cast<uint8_t>(bits >> shift);
    }
    void Bytes(const void* data, uint64_t size)
    {
        if (size != 0)
            std::memcpy(m_at, data, size);
        m_at += size;
    }
    void Text(const std::string& text)
    {
        BigEndian(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    uint8_t* Position() const { return m_at; }

private:
    uint8_t* m_at;
};

// Reads what a record holds, never past the end of its chunk: every length is checked against
// the bytes left before anything is read or allocated for it.
class CmRecordReader
{
public:
    CmRecordReader(const uint8_t* at, uint64_t size)
        : m_at(at)
        , m_left(size)
    {
    }

    template <class T> bool BigEndian(T& value)
    {
        const uint8_t* bytes = nullptr;
        if (!Bytes(sizeof(T), bytes))
            return false;
        std::make_unsigned_t<T> bits = 0;
        for (size_t index = 0; index < sizeof(T); ++index)
            bits = static_cast<std::make_unsigned_t<T>>(bits << 8 | bytes[index]);
        value = static_cast<T>(bits);
        return true;
    }
    bool Bytes(uint64_t size, const uint8_t*& bytes)
    {
        if (size > m_left)
            return false;
        bytes = m_at;
        m_at += size;
        m_left -= size;
        return true;
    }
    template <class Length> bool Text(std::string& text)
    {
        Length size = 0;
        const uint8_t* bytes = nullptr;
        if (!BigEndian(size) || !Bytes(size, bytes))
            return false;
        text.assign(reinterpret_cast<const char*>(bytes), size);
        return true;
    }
    const uint8_t* Position() const { return m_at; }

private:
    const uint8_t* m_at;
    uint64_t m_left;
};
} // namespace NmToolkit::NmDataRecord
