/*
 * Assembles a storage bank from its parts: a number selects the password manager, and the bank
 * receives it together with a new cache controller for the same directory. An unknown number ends
 * the call with an exception before a bank exists.
 */
#include "Database/Banks/StorageBankFactory.h"

#include "Database/Banks/CacheController.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Security/PasswordManager.h"
#include "Database/Security/RecordingServerPasswordManager.h"
#include "Database/Security/StorageReaderPasswordManager.h"

namespace NmDatabase
{
namespace
{
// `id`, `secureFolder` and `eventSink` are used by strategy 3 alone, so for the others their
// values have no effect.
std::shared_ptr<IPasswordManager> MakePasswordManager(uint32_t strategy, const NmFile::CmDirectory& directory,
                                                      const std::string& id, ImEventSink& eventSink,
                                                      const std::string& secureFolder)
{
    switch (strategy)
    {
    case 0:
    case 1: return std::make_shared<PasswordManager>();
    case 2: return std::make_shared<StorageReaderPasswordManager>(directory.GetPath());
    case 3: return std::make_shared<RecordingServerPasswordManager>(directory.GetPath(), id, secureFolder, eventSink);
    default:
        throw CmDatabaseError(__PRETTY_FUNCTION__, __LINE__, "Unknown password strategy " + std::to_string(strategy));
    }
}
} // namespace

std::unique_ptr<ImStorageBank> StorageBankFactory::CreateStorageBank(std::shared_ptr<IRootStorage> rootStorage,
                                                                     const NmFile::CmDirectory& directory,
                                                                     const std::string& id, ImEventSink& eventSink,
                                                                     uint32_t passwordStrategy,
                                                                     const std::string& secureFolder)
{
    // Made first, so an unknown strategy such as 4 throws before the cache controller and the bank
    // are built.
    std::shared_ptr<IPasswordManager> passwordManager =
        MakePasswordManager(passwordStrategy, directory, id, eventSink, secureFolder);
    // The two shared pointers are moved and must not be used after this. The event sink goes to
    // bank and controller by reference and address, so no ownership passes with it.
    return std::make_unique<CmStorageBank>(std::move(rootStorage), directory, id, eventSink,
                                           std::make_shared<CacheController>(directory, &eventSink),
                                           std::move(passwordManager));
}
} // namespace NmDatabase
