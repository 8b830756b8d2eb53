#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace NmTestSupport
{
// Lays out crafted bitstreams for parser tests, most significant bit first, the way the syntax
// tables of the video standards write them: fixed-width fields, Exp-Golomb codes, LEB128 sizes.
class CmBitWriter
{
public:
    // The low `count` bits of `value` (count 0 to 64).
    CmBitWriter& U(uint32_t count, uint64_t value)
    {
        for (uint32_t i = count; i > 0; --i)
            m_bits.push_back(static_cast<uint8_t>((value >> (i - 1)) & 1));
        return *this;
    }
    CmBitWriter& Flag(bool value) { return U(1, value ? 1 : 0); }
    // ue(v); 2^32 - 1 and beyond take their full-length code.
    CmBitWriter& UE(uint64_t value)
    {
        const uint64_t code = value + 1;
        uint32_t n = 0;
        while ((code >> (n + 1)) != 0)
            ++n;
        return U(n, 0).U(n + 1, code);
    }
    CmBitWriter& SE(int64_t value)
    {
        return UE(value > 0 ? 2 * static_cast<uint64_t>(value) - 1 : 2 * static_cast<uint64_t>(-value));
    }
    // Byte-aligned: the little-endian groups of 7 bits, the top bit set on all but the last.
    CmBitWriter& Leb128(uint64_t value)
    {
        do
        {
            const uint64_t group = value & 0x7F;
            value >>= 7;
            U(8, group | (value != 0 ? 0x80 : 0));
        } while (value != 0);
        return *this;
    }
    CmBitWriter& Bytes(std::initializer_list<uint8_t> bytes)
    {
        for (const uint8_t byte : bytes)
            U(8, byte);
        return *this;
    }
    CmBitWriter& Bytes(const std::vector<uint8_t>& bytes)
    {
        for (const uint8_t byte : bytes)
            U(8, byte);
        return *this;
    }
    // Zero bits up to the next byte boundary.
    CmBitWriter& Align()
    {
        while (m_bits.size() % 8 != 0)
            m_bits.push_back(0);
        return *this;
    }
    // A stop bit and zero bits up to the next byte boundary.
    CmBitWriter& Trailing() { return U(1, 1).Align(); }

    uint64_t BitCount() const { return m_bits.size(); }

    // The bits so far, the last byte filled up with zeros.
    std::vector<uint8_t> ToBytes() const
    {
        std::vector<uint8_t> bytes((m_bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < m_bits.size(); ++i)
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (m_bits[i] << (7 - i % 8)));
        return bytes;
    }

private:
    std::vector<uint8_t> m_bits;
};

// The payload of an H.264 or H.265 NAL unit as it stands in the stream: an emulation-prevention
// byte 03 after every two zero bytes that a byte 00 to 03 follows.
inline std::vector<uint8_t> WithEmulationPrevention(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (const uint8_t byte : payload)
    {
        if (zeros >= 2 && byte <= 3)
        {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}
} // namespace NmTestSupport
