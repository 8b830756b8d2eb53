#include "Database/Banks/TableStorage.h"

#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/BankDocuments/TableConfigFile.h"

namespace NmDatabase
{
TableStorage::TableStorage(bool usesDisplayName, bool writable)
    : m_usesDisplayName(usesDisplayName)
    , m_writable(writable)
{
}

void TableStorage::WriteTableConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                           IFileSpace& space, const SmTableBankSettings& settings)
{
    if (!m_writable)
        return;
    BankConfigurationHelper::WriteConfiguration(m_usesDisplayName, directory, displayName, space,
                                                XML::XMLSerializers::V12::WriteTableConfig(settings, {}));
}

void TableStorage::WriteTableConfigurationWithColumns(const NmFile::CmDirectory& directory,
                                                      const std::string& displayName, IFileSpace& space,
                                                      const SmTableBankCacheInformation& table)
{
    if (!m_writable)
        return;
    BankConfigurationHelper::WriteConfiguration(
        m_usesDisplayName, directory, displayName, space,
        XML::XMLSerializers::V12::WriteTableConfig(table.m_info, table.m_columns));
}
} // namespace NmDatabase
