#include "Database/Security/SignatureHelper.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/PublicKeyCertificateSerializer.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/File.h"

#include <filesystem>

namespace NmDatabase::ExportDatabase
{
namespace
{
constexpr const char* CertificateFileName = "Public Key Certificate.xml";

[[noreturn]] void Fail(const NmError::SmSourcePlace& place, const std::string& message)
{
    throw CmDatabaseError(NmError::MakeLocation(place), message, 0);
}
} // namespace

bool CmSignatureHelper::IsNewSignature(const std::vector<uint8_t>& bytes) const
{
    return !m_verificationDisabled && bytes != m_lastSignatureBytes;
}

bool CmSignatureHelper::IsUnwritten(const Signatures::CmSignature& signature)
{
    return signature.HasInitialHash("Unwritten!");
}

void CmSignatureHelper::VerifySignature(const Signatures::CmSignature& signature) const
{
    if (!signature.VerifySignature())
        Fail(QM_PLACE, "Verification of signature failed");
    // Each signature carries its own key: without this a signature made with any other key
    // would pass, and the certificate file would not verify the whole export.
    if (!m_acceptedPublicKey.empty())
    {
        const auto certificate = signature.GetPublicKeyCertificate();
        if (certificate->GetAlgorithm() != m_acceptedKind ||
            Signatures::PublicKeyBytes(*certificate) != m_acceptedPublicKey)
            Fail(QM_PLACE, "Verification of signature failed");
    }
    if (!m_expectedInitialHash.empty() && !signature.HasInitialHash(m_expectedInitialHash))
        Fail(QM_PLACE, "Verification of signature link failed!");
}

void CmSignatureHelper::SetSignature(std::unique_ptr<Signatures::CmSignature> signature,
                                     const std::vector<uint8_t>& bytes, bool strict)
{
    if (m_currentSignature && !m_noPreviousSignature && !m_currentSignature->GetHashes().empty() && strict)
        Fail(QM_PLACE, "Some hashes were not consumed from signature");
    std::string hash;
    const std::string expected = signature->IsFinal() ? std::string() : signature->ComputeHash(hash);
    if (m_acceptedPublicKey.empty())
    {
        if (const auto certificate = signature->GetPublicKeyCertificate())
        {
            m_acceptedKind = certificate->GetAlgorithm();
            m_acceptedPublicKey = Signatures::PublicKeyBytes(*certificate);
        }
    }
    m_noPreviousSignature = !m_currentSignature;
    m_expectedInitialHash = expected;
    m_currentSignature = std::move(signature);
    m_lastSignatureBytes = bytes;
}

size_t CmSignatureHelper::VerifyRecord(const CmRecord& record)
{
    if (!m_currentSignature || !m_currentSignature->VerifyRecord(&record))
        Fail(QM_PLACE, "Could not verify record at time stamp: " + record.GetBeginTime().GetAsRFC3339String(false));
    return m_currentSignature->RemoveRecordHashes(&record);
}

void CmSignatureHelper::WritePublicKeyCertificateFile(const std::string& directory)
{
    WritePublicKeyCertificateFile(directory, m_currentSignature.get());
    m_certificateWritten = true;
}

void CmSignatureHelper::WritePublicKeyCertificateFile(const std::string& directory,
                                                      const Signatures::CmSignature* signature)
{
    if (signature == nullptr)
        Fail(QM_PLACE, "Invalid argument, signature is null");
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error))
        Fail(QM_PLACE, "Invalid argument, the directory does not exist");
    const std::string path = (std::filesystem::path(directory) / CertificateFileName).string();
    std::string text;
    signature->GetPublicKeyXML(text, true);
    // The write itself sees what is there: a file another writer makes meanwhile stays.
    if (!NmFile::CmFile::WriteNewText(path, text))
        Fail(QM_PLACE, "Invalid argument, the file already exists");
}

CmRecord CmSignatureHelper::GetResult() const
{
    if (!m_currentSignature)
        Fail(QM_PLACE, "Invalid argument, signature is null");
    return m_currentSignature->GetResult();
}

std::unique_ptr<Signatures::CmSignature> MakeSignatureForRecord(const CmRecord& record, uint32_t selector)
{
    auto signature = std::make_unique<Signatures::CmSignature>();
    signature->SetSigningAlgorithm(selector);
    signature->AddHashes({Signatures::CalculateRecordHashes(record, selector)});
    return signature;
}

uint64_t EstimateSignatureSize(const CmRecord& record, const Signatures::CmCertificate& certificate)
{
    const std::unique_ptr<Signatures::CmSignature> signature =
        MakeSignatureForRecord(record, Signatures::SigningAlgorithm::SHA2);
    signature->SetInitialHash("");
    std::string hash;
    signature->Sign(hash, certificate);
    return signature->GetResult().GetSize();
}
} // namespace NmDatabase::ExportDatabase
