#include "Primitives/Common/MD5.h"

#include "Primitives/Common/FipsMode.h"
#include "Primitives/Common/Hex.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <bit>
#include <cstring>
#include <utility>

namespace NmCommon
{
namespace
{
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word each of the 64 steps adds.
constexpr uint32_t WordOfStep(uint32_t i)
{
    switch (i / 16)
    {
    case 0: return i;
    case 1: return (5 * i + 1) % 16;
    case 2: return (3 * i + 5) % 16;
    default: return (7 * i) % 16;
    }
}

// One step of RFC 1321, unrolled at compile time so that the round's function, word and shift
// are constants.
template <uint32_t i> inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* x)
{
    // The word and constant are added first: they do not wait for the previous step.
    a += x[WordOfStep(i)] + kSine[i];
    if constexpr (i < 16)
        a += d ^ (b & (c ^ d)); // (b & c) | (~b & d)
    else if constexpr (i < 32)
        a += (c & ~d) + (b & d); // (b & d) | (c & ~d), disjoint bits, so only one term waits for b
    else if constexpr (i < 48)
        a += b ^ c ^ d;
    else
        a += c ^ (b | ~d);
    a = b + std::rotl(a, static_cast<int>(kShift[i / 16][i % 4]));
}

template <uint32_t i> inline void FourSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x)
{
    Step<i>(a, b, c, d, x);
    Step<i + 1>(d, a, b, c, x);
    Step<i + 2>(c, d, a, b, x);
    Step<i + 3>(b, c, d, a, x);
}

template <uint32_t... k>
inline void AllSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x,
                     std::integer_sequence<uint32_t, k...>)
{
    (FourSteps<4 * k>(a, b, c, d, x), ...);
}

void WriteLittleEndian(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

CmMD5::CmMD5()
{
    Reset();
}

void CmMD5::Reset()
{
    m_fips = IsFipsModeEnabled();
    m_count[0] = m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void CmMD5::Transform(const uint8_t* block)
{
    uint32_t x[16];
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(x, block, sizeof x);
    else
        for (int i = 0; i < 16; ++i)
            x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    AllSteps(a, b, c, d, x, std::make_integer_sequence<uint32_t, 16>{});
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    std::memset(x, 0, sizeof x);
}

void CmMD5::Update(const void* data, uint32_t length)
{
    if (m_fips)
        throw NmError::CmError(QM_LOCATION, "Using MD5 on a FIPS enabled machine violates FIPS compliancy.");
    const auto* input = static_cast<const uint8_t*>(data);
    uint32_t used = (m_count[0] >> 3) & 63;
    const uint32_t low = m_count[0] + (length << 3);
    if (low < m_count[0])
        ++m_count[1];
    m_count[0] = low;
    m_count[1] += length >> 29;

    // 64-bit positions: a length near 2^32 must not wrap past the end of the data.
    uint64_t i = 0;
    if (uint64_t{used} + length >= 64)
    {
        i = 64 - used;
        std::memcpy(m_buffer + used, input, i);
        Transform(m_buffer);
        for (; i + 64 <= length; i += 64)
            Transform(input + i);
        used = 0;
    }
    if (length > i)
        std::memcpy(m_buffer + used, input + i, length - i);
}

std::string CmMD5::GetHexDigest()
{
    uint8_t bits[8];
    WriteLittleEndian(bits, m_count[0]);
    WriteLittleEndian(bits + 4, m_count[1]);
    static const uint8_t padding[64] = {0x80};
    const uint32_t used = (m_count[0] >> 3) & 63;
    Update(padding, used < 56 ? 56 - used : 120 - used);
    Update(bits, 8);

    uint8_t digest[16];
    for (int i = 0; i < 4; ++i)
        WriteLittleEndian(digest + 4 * i, m_state[i]);
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
    std::memset(m_buffer, 0, sizeof m_buffer);

    return ToHex(digest, sizeof(digest), EmHexLetters::lower);
}
} // namespace NmCommon
