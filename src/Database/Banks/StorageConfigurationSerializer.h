#pragma once

#include "Database/Banks/StorageBankConfiguration.h"
#include "Primitives/File/File.h"

#include <string>

namespace NmDatabase::XML
{
// A bank's "config.xml": written in version 1.2 on one line, read in version 1.1 or 1.2.
class StorageConfigurationSerializer
{
public:
    // "Error converting configuration to XML" around what failed.
    static std::string GetStorageConfigurationXml(const SmStorageBankConfiguration& configuration);
    // Fills the part of `result` its version names. A file that cannot be read fails with the
    // file's error; every other failure, also a text that is not XML or a `storageversion` that
    // is not a number, is an NmError::CmError located here with its own text and no inner error.
    static void ReadVersionedStorageConfiguration(const NmFile::CmFile& file,
                                                  SmVersionedStorageBankConfiguration& result);
};
} // namespace NmDatabase::XML
