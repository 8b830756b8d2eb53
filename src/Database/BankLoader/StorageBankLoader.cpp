/*
 * Loads one storage bank: settles the pass phrase, reads the bank's configuration, opens the bank
 * and fills the result with its tables. The order is fixed, since opening needs the password, the
 * configuration and the selection that the earlier steps produce. Only then are the XML source and
 * the bank's sink built and handed to `Search`, which tries three table sources in turn. Errors
 * leave as exceptions, and both password strings held here are overwritten on that way out too.
 */
#include "Database/BankLoader/StorageBankLoader.h"

#include "Database/BankLoader/BankTableSources.h"
#include "Database/BankLoader/StorageBankLoaderSink.h"
#include "Database/BankLoader/XmlSource.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Crypto/EncryptionHelper.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
// Overwrites a password's bytes when it goes, whichever way the load ends.
class CmWipedText
{
public:
    explicit CmWipedText(std::string& text)
        : m_text(text)
    {
    }
    CmWipedText(const CmWipedText&) = delete;
    CmWipedText& operator=(const CmWipedText&) = delete;
    ~CmWipedText()
    {
        // Writes through a volatile pointer have to take place; plain stores to a string about to
        // be destroyed could be dropped as dead.
        volatile char* bytes = m_text.data();
        for (size_t i = 0; i < m_text.size(); ++i)
            bytes[i] = 0;
        m_text.clear();
    }

private:
    // The string must outlive the guard, so it is declared first: locals are destroyed in reverse
    // order.
    std::string& m_text;
};

// A source runs only when the one before it returned false, so the folders are the last resort.
void Search(storageloadinfo_t& result, IStorageBankLoaderSink& sink, IRootStorage& rootStorage, IXmlSource& xml,
            const SmRepairInfo& repairInfo)
{
    if (CacheXMLLoader(sink, rootStorage, xml).Load(result))
        return;
    if (TableDatabaseLoader(sink, xml).Load(result, repairInfo))
        return;
    TableFolderLoader(sink, rootStorage).Load(result, repairInfo);
}
} // namespace

storageloadinfo_t& StorageBankLoader::Load(storageloadinfo_t& result, ImStorageBank& bank, IRootStorage& rootStorage,
                                           std::string masterPassword, ITableDatabase& tableDatabase,
                                           const SmRepairInfo& repairInfo, ImEventSink& eventSink)
{
    const CmWipedText wipeGiven(masterPassword);
    // Taken from the text as given, because `password` holds a phrase either way.
    const bool byDefault = masterPassword.empty();
    std::string password = CmEncryptionHelper::GetPasswordOrDefault(masterPassword);
    const CmWipedText wipeUsed(password);

    std::unique_ptr<IStorageBankConfigurationLoader> configurationLoader = CreateStorageBankConfigurationLoader();
    SmStorageBankConfiguration configuration;
    uint32_t selection = 0;
    configurationLoader->LoadConfiguration(configuration, bank.GetConfigurationFile(), password, selection);
    // Checked before `OpenExisting`, so a refused bank stays closed: version 4 passes, version 5
    // throws.
    if (configuration.m_storageVersion > NewestStorageVersion)
        throw CmDatabaseError(QM_LOCATION,
                              "Storage version " + std::to_string(configuration.m_storageVersion) +
                                  " is newer. The supported version is " + std::to_string(NewestStorageVersion),
                              0);
    bank.OpenExisting(password, configuration, selection);
    if (byDefault)
        eventSink.LogWarning("Bank '" + bank.GetPath() + "' was opened with the default pass phrase");

    XmlSource xml(bank.GetPasswordConverter());
    StorageBankLoaderTableDatabase tables(tableDatabase, bank.GetPath());
    StorageBankLoaderSink sink(bank, tables, eventSink);
    Search(result, sink, rootStorage, xml, repairInfo);
    return result;
}
} // namespace NmDatabase
