#pragma once

#include "Database/Security/SignatureImplementation.h"

#include <memory>

namespace NmDatabase::Signatures
{
// The record signature the database signs, stores and verifies with: every operation goes to
// the current form's implementation (see there).
class CmSignature
{
public:
    using SliceSet = Version4::CmSignatureImplementation::SliceSet;

    CmSignature();
    CmSignature(const CmSignature&) = delete;
    CmSignature& operator=(const CmSignature&) = delete;
    virtual ~CmSignature();

    static std::unique_ptr<CmSignature> CreateFromBuffer(const std::vector<uint8_t>& buffer);
    static std::unique_ptr<CmSignature> CreateFromRecord(const CmRecord& record);

    void SetInitialHash(const std::string& hash) { m_implementation->SetInitialHash(hash); }
    void AddHashes(const std::list<std::list<SmTimeRangeEntry>>& hashes) { m_implementation->AddHashes(hashes); }
    void SetFinal(bool isFinal) { m_implementation->SetFinal(isFinal); }
    std::string& ComputeHash(std::string& output) const { return m_implementation->ComputeHash(output); }
    std::string& Sign(std::string& output, const CmCertificate& certificate)
    {
        return m_implementation->Sign(output, certificate);
    }
    void SetSigningAlgorithm(uint32_t algorithm) { m_implementation->SetSigningAlgorithm(algorithm); }
    uint32_t GetSigningAlgorithm() const { return m_implementation->GetSigningAlgorithm(); }
    size_t AddHashesExcept(const CmSignature& other, const SliceSet& excluded)
    {
        return m_implementation->AddHashesExcept(*other.m_implementation, excluded);
    }
    size_t RemoveRecordHashes(const CmRecord* record) { return m_implementation->RemoveRecordHashes(record); }
    const HashMap& GetHashes() const { return m_implementation->GetHashes(); }
    std::string& GetPublicKeyXML(std::string& output, bool withDeclaration) const
    {
        return m_implementation->GetPublicKeyXML(output, withDeclaration);
    }
    bool VerifySignature() const { return m_implementation->VerifySignature(); }
    bool VerifyRecord(const CmRecord* record) const { return m_implementation->VerifyRecord(record); }
    bool HasInitialHash(const std::string& hash) const { return m_implementation->HasInitialHash(hash); }
    bool IsFinal() const { return m_implementation->IsFinal(); }
    CmRecord GetResult() const { return m_implementation->GetResult(); }
    void LoadFromRecord(const CmRecord& record) { m_implementation->LoadFromRecord(record); }
    void SerializeToBuffer(std::vector<uint8_t>& buffer) const { m_implementation->SerializeToBuffer(buffer); }
    void LoadFromBuffer(const std::vector<uint8_t>& buffer) { m_implementation->LoadFromBuffer(buffer); }
    std::shared_ptr<const IPublicKeyCertificate> GetPublicKeyCertificate() const
    {
        return m_implementation->GetPublicKeyCertificate();
    }

private:
    std::unique_ptr<Version4::CmSignatureImplementation> m_implementation;
};
} // namespace NmDatabase::Signatures
