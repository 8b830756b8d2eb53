#pragma once

#include "Database/Security/Signature.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What an export checks while it is written: every new signature must verify, continue the
// chain of the one before and carry the key of the first, and every exported record must match a
// hash of the current signature. The first accepted signature's public key certificate goes into
// the export as "Public Key Certificate.xml". Failures are CmDatabaseError; errors of the
// signature, certificate and file layers pass unchanged. One thread at a time.
namespace NmDatabase::ExportDatabase
{
class CmSignatureHelper
{
public:
    // False while verification is disabled; else whether the bytes differ from the current
    // signature's.
    bool IsNewSignature(const std::vector<uint8_t>& bytes) const;
    // The provisional signature over a live table's pending hashes.
    static bool IsUnwritten(const Signatures::CmSignature& signature);
    // "Verification of signature failed" for a bad signature or one made with another key than
    // the first accepted; "Verification of signature link failed!" when it does not continue the
    // chain.
    void VerifySignature(const Signatures::CmSignature& signature) const;
    // With `strict`, a previous signature (not the first) must have had all its hashes consumed:
    // "Some hashes were not consumed from signature", and the previous one stays current.
    void SetSignature(std::unique_ptr<Signatures::CmSignature> signature, const std::vector<uint8_t>& bytes,
                      bool strict);
    // Consumes the record's hashes and returns how many; a record that does not match fails
    // with "Could not verify record at time stamp: " + its begin in local RFC 3339 text.
    size_t VerifyRecord(const CmRecord& record);
    void WritePublicKeyCertificateFile(const std::string& directory);
    static void WritePublicKeyCertificateFile(const std::string& directory, const Signatures::CmSignature* signature);

    bool IsVerificationDisabled() const { return m_verificationDisabled; }
    void SetVerificationDisabled(bool disabled) { m_verificationDisabled = disabled; }
    bool IsCertificateWritten() const { return m_certificateWritten; }
    const std::string& GetExpectedInitialHash() const { return m_expectedInitialHash; }
    void SetExpectedInitialHash(const std::string& hash) { m_expectedInitialHash = hash; }
    CmRecord GetResult() const;

private:
    std::vector<uint8_t> m_lastSignatureBytes;
    std::unique_ptr<Signatures::CmSignature> m_currentSignature;
    bool m_noPreviousSignature = false;
    bool m_certificateWritten = false;
    std::string m_expectedInitialHash;
    bool m_verificationDisabled = false;
    // Kind and DER public key of the first accepted signature's certificate.
    uint32_t m_acceptedKind = 0;
    std::string m_acceptedPublicKey;
};

// A signature of `selector` over the record's hashes, initial hash "InitialHash".
std::unique_ptr<Signatures::CmSignature> MakeSignatureForRecord(const CmRecord& record, uint32_t selector);
// The stored size of a SHA-256 signature over the record, signed by `certificate`.
uint64_t EstimateSignatureSize(const CmRecord& record, const Signatures::CmCertificate& certificate);
} // namespace NmDatabase::ExportDatabase
