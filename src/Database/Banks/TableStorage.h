#pragma once

#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Records/TableBankSettings.h"

#include "Primitives/File/Directory.h"

#include <string>

namespace NmDatabase
{
// Writes a table directory's "config.xml" for its table bank. A storage that is not writable
// writes nothing and reports success. Not retried here.
class ITableStorage
{
public:
    // The settings with an empty column list.
    virtual void WriteTableConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                         IFileSpace& space, const SmTableBankSettings& settings) = 0;
    virtual void WriteTableConfigurationWithColumns(const NmFile::CmDirectory& directory,
                                                    const std::string& displayName, IFileSpace& space,
                                                    const SmTableBankCacheInformation& table) = 0;
    virtual bool UsesDisplayName() = 0;
    virtual void SetWritable(bool writable) = 0;
    virtual bool IsWritable() = 0;
    virtual ~ITableStorage() = default;
};

class TableStorage : public ITableStorage
{
public:
    TableStorage(bool usesDisplayName, bool writable);

    void WriteTableConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                 IFileSpace& space, const SmTableBankSettings& settings) override;
    void WriteTableConfigurationWithColumns(const NmFile::CmDirectory& directory, const std::string& displayName,
                                            IFileSpace& space, const SmTableBankCacheInformation& table) override;
    bool UsesDisplayName() override { return m_usesDisplayName; }
    void SetWritable(bool writable) override { m_writable = writable; }
    bool IsWritable() override { return m_writable; }

private:
    bool m_usesDisplayName;
    bool m_writable;
};
} // namespace NmDatabase
