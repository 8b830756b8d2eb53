#pragma once

#include "Database/Security/HashingAlgorithm.h"

#include <cryptopp/sha.h>

namespace NmDatabase::Signatures
{
// SHA-256 digests as 64 upper-case hexadecimal characters.
class CmSHA256Hashing : public ImHashingAlgorithm
{
public:
    std::string& Calculate(std::string& output, const void* data, size_t length) override;
    // The hash starts over by itself after every digest.
    void Restart() override {}
    void Update(const void* data, size_t length) override;
    std::string& Final(std::string& output) override;

private:
    std::string& Render(std::string& output) const;

    CryptoPP::SHA256 m_hash;
    CryptoPP::byte m_digest[CryptoPP::SHA256::DIGESTSIZE] = {};
};
} // namespace NmDatabase::Signatures
