/*
 * Finds sizes by doing the real work and measuring the result: signatures go through
 * ExportDatabase with the certificate held here, and encryption fills a scratch record.
 */
#include "Database/ExportDatabase/ExportEstimationHelper.h"

#include "Database/ExportDatabase/ExportDatabase.h"
#include "Database/Security/SignatureHelper.h"

namespace NmDatabase::ExportDatabase
{
ExportEstimationHelper::ExportEstimationHelper(uint32_t signingAlgorithm, bool generateCertificate)
    : m_signingAlgorithm(signingAlgorithm)
{
    // Otherwise m_certificate stays as default-constructed and is passed on like that.
    if (generateCertificate)
        m_certificate.Generate(CertificateSubject, m_signingAlgorithm);
}

uint64_t ExportEstimationHelper::EstimateSignatureSize(const CmRecord& record)
{
    return ExportDatabase::EstimateSignatureSize(record, m_certificate);
}

uint64_t ExportEstimationHelper::EstimateEncryptedSize(const CmRecord& record, const std::string& password,
                                                       uint32_t encryptionAlgorithm)
{
    if (record.GetSize() == 0)
        return 0;
    // Sized from the source's maximum data size, so the result has room without touching `record`.
    CmRecord scratch(record.GetMaximumDataSize(), 0);
    record.EncryptRecord(password, scratch, encryptionAlgorithm, 0);
    return scratch.GetSize();
}
} // namespace NmDatabase::ExportDatabase
