#pragma once

#include "Database/Banks/StorageBankConfiguration.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// Reads a bank's "config.xml" into the current configuration and proves on the way that the
// master password is the bank's: every stored table password (version 1.2) or the bank cookie
// (version 1.1) must decrypt under it. A wrong password is CryptographicError; a damaged file
// fails with the reader's error.
class IStorageBankConfigurationLoader
{
public:
    // `passwordSelection` gets 0 undefined, 1 password A or 2 password B. The master password
    // is neither kept nor logged.
    virtual SmStorageBankConfiguration& LoadConfiguration(SmStorageBankConfiguration& result,
                                                          const NmFile::CmFile& file, const std::string& masterPassword,
                                                          uint32_t& passwordSelection) = 0;
    virtual ~IStorageBankConfigurationLoader() = default;
};

class StorageBankConfigurationLoader : public IStorageBankConfigurationLoader
{
public:
    SmStorageBankConfiguration& LoadConfiguration(SmStorageBankConfiguration& result, const NmFile::CmFile& file,
                                                  const std::string& masterPassword,
                                                  uint32_t& passwordSelection) override;
};

std::unique_ptr<IStorageBankConfigurationLoader> CreateStorageBankConfigurationLoader();
} // namespace NmDatabase
