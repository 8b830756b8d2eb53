#pragma once

#include "Database/Security/HashingAlgorithm.h"
#include "Primitives/Common/MD5.h"

namespace NmDatabase::Signatures
{
// MD5 digests as 32 lower-case hexadecimal characters.
class CmMD5Hashing : public ImHashingAlgorithm
{
public:
    std::string& Calculate(std::string& output, const void* data, size_t length) override;
    void Restart() override;
    void Update(const void* data, size_t length) override;
    // Leaves the context wiped; Restart before the next computation.
    std::string& Final(std::string& output) override;

private:
    NmCommon::CmMD5 m_context;
};
} // namespace NmDatabase::Signatures
