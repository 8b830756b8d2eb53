#pragma once

#include "Database/Banks/StorageBank.h"
#include "Primitives/File/Directory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class IRootStorage;
class ImEventSink;

// Makes a closed storage bank with the password manager of a strategy and a cache controller of
// its own; the caller opens it.
class IStorageBankFactory
{
public:
    // Strategy 0 and 1: passwords kept in the bank configuration; 2: a process that only reads
    // the bank; 3: the owning process, whose second password copy lies in `secureFolder`.
    // CmDatabaseError "Unknown password strategy N" for others.
    virtual std::unique_ptr<ImStorageBank> CreateStorageBank(std::shared_ptr<IRootStorage> rootStorage,
                                                             const NmFile::CmDirectory& directory,
                                                             const std::string& id, ImEventSink& eventSink,
                                                             uint32_t passwordStrategy,
                                                             const std::string& secureFolder) = 0;
    virtual ~IStorageBankFactory() = default;
};

class StorageBankFactory : public IStorageBankFactory
{
public:
    std::unique_ptr<ImStorageBank> CreateStorageBank(std::shared_ptr<IRootStorage> rootStorage,
                                                     const NmFile::CmDirectory& directory, const std::string& id,
                                                     ImEventSink& eventSink, uint32_t passwordStrategy,
                                                     const std::string& secureFolder) override;
};
} // namespace NmDatabase
