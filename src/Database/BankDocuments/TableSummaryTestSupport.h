#pragma once

#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <string>

// For the fuzz targets that read one document two ways: what a read gave, as text to compare.
namespace NmDatabase::NmTableSummaryTest
{
// Keeps the password as it stands.
class CmPlainConverter : public IPasswordConverter
{
public:
    void ConvertPasswords(SmConvertedPasswords& result, const std::string& a, const std::string&, uint32_t) override
    {
        result.m_encryptedPassword = a;
    }
    uint32_t GetConversionMode() override { return 0; }
};

// Every field a read fills: enough to tell two reads apart.
inline std::string Summary(const SmTableBankCacheInformation& table)
{
    const SmTableBankSettings& s = table.m_info;
    std::string text = table.m_name + "|" + std::to_string(table.m_size) + "|" + s.m_description + "|" + s.m_group +
                       "|" + s.m_archiveSource + "|" + s.m_encryptedPassword + "|" + std::to_string(s.m_preBufferMode) +
                       std::to_string(s.m_encryptionAlgorithm) + std::to_string(s.m_signingAlgorithm) +
                       std::to_string(s.m_passwordSelection) + "|" + std::to_string(s.m_sizeToEncrypt) + "|" +
                       std::to_string(s.m_bufferedTimeToKeep.GetTicks());
    for (const auto& [key, value] : s.m_metaData)
        text += "|" + key + "=" + value;
    for (const SmColumnCacheInformation& c : table.m_columns)
        text += "|" + c.m_name + ":" + std::to_string(c.m_size) + ":" + std::to_string(c.m_beginTime) + ":" +
                std::to_string(c.m_endTime) + ":" + std::to_string(c.m_beginTimeLastRecord) + ":" +
                std::to_string(c.m_endTimeFirstRecord) + ":" + std::to_string(c.m_metaDataFirstRecord) + ":" +
                std::to_string(c.m_metaDataLastRecord);
    return text;
}

// What `read` wrote into its outcome, then the system's failure it ended with, if any.
template <class Read> std::string Outcome(Read read)
{
    std::string outcome;
    try
    {
        read(outcome);
    }
    catch (const NmError::CmError& error)
    {
        outcome += "failed: " + error.GetDescription();
    }
    return outcome;
}
} // namespace NmDatabase::NmTableSummaryTest
