#pragma once

#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"

#include <cstdint>
#include <string>

// Predicts what records and signatures will occupy in an export, without writing anything, so
// the storage export can tell its size before it starts.
namespace NmDatabase::ExportDatabase
{
class IExportEstimationHelper
{
public:
    virtual ~IExportEstimationHelper() = default;

    // The stored size of an export signature over the record alone.
    virtual uint64_t EstimateSignatureSize(const CmRecord& record) = 0;
    // The record's data size once encrypted; 0 for a record without data. Errors of the cipher
    // pass unchanged.
    virtual uint64_t EstimateEncryptedSize(const CmRecord& record, const std::string& password,
                                           uint32_t encryptionAlgorithm) = 0;
};

class ExportEstimationHelper : public IExportEstimationHelper
{
public:
    // With `generateCertificate`, signs with a certificate of `signingAlgorithm` made here, as
    // the export would.
    ExportEstimationHelper(uint32_t signingAlgorithm, bool generateCertificate);

    uint64_t EstimateSignatureSize(const CmRecord& record) override;
    uint64_t EstimateEncryptedSize(const CmRecord& record, const std::string& password,
                                   uint32_t encryptionAlgorithm) override;

private:
    uint32_t m_signingAlgorithm;
    Signatures::CmCertificate m_certificate;
};
} // namespace NmDatabase::ExportDatabase
