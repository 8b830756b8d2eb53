#pragma once

#include "Database/BankLoader/IStorageBankLoader.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/ColumnStore/RepairInfo.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace NmDatabase::NmBankLoaderTest
{
// A storage bank loader for the bank loader's tests and benchmarks. It opens the bank and reads
// every table folder, in name order, through the bank, reporting `status`; it stops with status
// 4 when the repair information is cancelled. With `readCacheFile` a "cache.xml" in the bank is
// read instead, with status 1.
class CmFolderStorageBankLoader : public IStorageBankLoader
{
public:
    storageloadinfo_t& Load(storageloadinfo_t& result, ImStorageBank& bank, IRootStorage& rootStorage,
                            std::string masterPassword, ITableDatabase&, const SmRepairInfo& repairInfo,
                            ImEventSink& eventSink) override
    {
        SmStorageBankConfiguration configuration;
        uint32_t selection = 0;
        StorageBankConfigurationLoader().LoadConfiguration(configuration, bank.GetConfigurationFile(), masterPassword,
                                                           selection);
        bank.OpenExisting(masterPassword, configuration, selection);
        result = storageloadinfo_t();
        if (readCacheFile && rootStorage.FileExists(bank.GetDirectory(), "cache.xml"))
        {
            result.status = storageloadinfo_t::FromCacheFile;
            XML::CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
                NmFile::CmFile(bank.GetPath(), "cache.xml"),
                [&](BankConfigurationVersion version, const std::string& fragment)
                {
                    SmTableBankCacheInformation table;
                    ConfigurationSerializer::ReadTableCache(version, fragment, bank.GetPasswordConverter(), table);
                    result.Add(std::move(table));
                });
            return result;
        }
        result.status = status;
        std::map<std::string, uint64_t> files;
        std::set<std::string> folders;
        rootStorage.IndexDirectory(bank.GetPath(), files, folders);
        for (const std::string& folder : folders)
        {
            if (repairInfo.IsCancelled())
            {
                result.status = storageloadinfo_t::Stopped;
                result.entries.clear();
                break;
            }
            result.entries.push_back(bank.ReadTableLoadInfo(folder, repairInfo, eventSink));
        }
        return result;
    }

    uint32_t status = storageloadinfo_t::FromFolders;
    bool readCacheFile = false;
};
} // namespace NmDatabase::NmBankLoaderTest
