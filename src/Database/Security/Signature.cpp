#include "Database/Security/Signature.h"

namespace NmDatabase::Signatures
{
CmSignature::CmSignature()
    : m_implementation(std::make_unique<Version4::CmSignatureImplementation>())
{
}

CmSignature::~CmSignature() = default;

std::unique_ptr<CmSignature> CmSignature::CreateFromBuffer(const std::vector<uint8_t>& buffer)
{
    auto signature = std::make_unique<CmSignature>();
    signature->LoadFromBuffer(buffer);
    return signature;
}

std::unique_ptr<CmSignature> CmSignature::CreateFromRecord(const CmRecord& record)
{
    auto signature = std::make_unique<CmSignature>();
    signature->LoadFromRecord(record);
    return signature;
}
} // namespace NmDatabase::Signatures
