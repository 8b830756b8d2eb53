#include "Database/Security/SHA256Hashing.h"

#include "Primitives/Common/Hex.h"

namespace NmDatabase::Signatures
{
std::string& CmSHA256Hashing::Calculate(std::string& output, const void* data, size_t length)
{
    m_hash.Restart();
    m_hash.CalculateDigest(m_digest, static_cast<const CryptoPP::byte*>(data), length);
    return Render(output);
}

void CmSHA256Hashing::Update(const void* data, size_t length)
{
    m_hash.Update(static_cast<const CryptoPP::byte*>(data), length);
}

std::string& CmSHA256Hashing::Final(std::string& output)
{
    m_hash.Final(m_digest);
    return Render(output);
}

std::string& CmSHA256Hashing::Render(std::string& output) const
{
    output.resize(2 * sizeof(m_digest));
    NmCommon::WriteHex(output.data(), m_digest, sizeof(m_digest), NmCommon::EmHexLetters::upper);
    return output;
}
} // namespace NmDatabase::Signatures
