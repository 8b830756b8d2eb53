#pragma once

#include "Database/Banks/RootStorage.h"
#include "Database/Banks/Storage.h"

#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"

#include <memory>

namespace NmDatabase
{
class ILogger;

// Makes the storage objects of banks and decides whether a directory can serve as a bank
// directory. One per database, shared.
class IStorageManager
{
public:
    virtual std::shared_ptr<ImStorage> CreateStorage() = 0;
    virtual std::shared_ptr<IRootStorage> CreateRootStorage(bool usesDisplayName, bool readOnly, ILogger* logger) = 0;
    // False for a relative path, and with `tryCreate` for a missing directory that cannot be
    // made (it is removed again). CmDatabaseError type 7 "Error verifying directory as bank!"
    // for failures other than the file layer's refusals.
    virtual bool VerifyDirectoryAsBank(const NmFile::CmDirectory& directory, bool tryCreate) = 0;
    virtual ~IStorageManager() = default;
};

class CmStorageManager : public IStorageManager
{
public:
    static constexpr uint32_t VerifyErrorType = 7;

    std::shared_ptr<ImStorage> CreateStorage() override;
    std::shared_ptr<IRootStorage> CreateRootStorage(bool usesDisplayName, bool readOnly, ILogger* logger) override;
    bool VerifyDirectoryAsBank(const NmFile::CmDirectory& directory, bool tryCreate) override;

private:
    // Two checks never make and remove the same directory at once.
    NmThread::CmCriticalSection m_lock{""};
};
} // namespace NmDatabase
