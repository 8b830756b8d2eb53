/*
 * Adapts the MD5 context to the common hasher interface; the context is the only state, so calls
 * on one object must not overlap.
 */
#include "Database/Security/MD5Hashing.h"

#include <algorithm>
#include <limits>

namespace NmDatabase::Signatures
{
std::string& CmMD5Hashing::Calculate(std::string& output, const void* data, size_t length)
{
    Restart();
    Update(data, length);
    return Final(output);
}

void CmMD5Hashing::Restart()
{
    m_context.Reset();
}

void CmMD5Hashing::Update(const void* data, size_t length)
{
    // The context counts 32-bit lengths: feed larger inputs in pieces.
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Length 0 skips the loop, so a null pointer is fine then. 5368709120 bytes go in as
    // 4294967295 and then 1073741825.
    while (length > 0)
    {
        const size_t piece = std::min<size_t>(length, std::numeric_limits<uint32_t>::max());
        m_context.Update(bytes, static_cast<uint32_t>(piece));
        bytes += piece;
        length -= piece;
    }
}

std::string& CmMD5Hashing::Final(std::string& output)
{
    output = m_context.GetHexDigest();
    return output;
}
} // namespace NmDatabase::Signatures
