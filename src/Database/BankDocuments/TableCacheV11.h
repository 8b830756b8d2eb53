#pragma once

#include "Database/Records/ColumnCacheInformation.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace NmDatabase
{
// A table's settings as version 1.1 documents held them: both table passwords in plain text in
// place of the stored one. Only ever read, then converted.
struct SmTableBankSettingsV11
{
    uint32_t m_preBufferMode = 0;
    uint32_t m_passwordSelection = 0;
    uint32_t m_encryptionAlgorithm = 0;
    uint32_t m_signingAlgorithm = 0;
    uint64_t m_sizeToEncrypt = 0;
    std::string m_description;
    std::string m_group;
    NmTimeStamp::CmTimeSpan m_bufferedTimeToKeep;
    std::string m_archiveSource;
    std::string m_passwordA;
    std::string m_passwordB;
    std::map<std::string, std::string> m_metaData;
};

struct SmTableBankCacheInformationV11
{
    std::string m_name;
    uint64_t m_size = 0;
    std::list<SmColumnCacheInformation> m_columns;
    SmTableBankSettingsV11 m_info;
};

// The version of a bank cache document as the splitter found it.
enum BankConfigurationVersion : uint32_t
{
    BankConfigurationVersion11 = 11,
    BankConfigurationVersion12 = 12,
};
} // namespace NmDatabase
