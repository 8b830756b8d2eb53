// A bank's config.xml in either version, read as the bank loader reads it: every failure is the
// system's own error, never a crash or another exception.
#include "Database/Banks/StorageConfigurationSerializer.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "bank-config-fuzz-" + std::to_string(::getpid()) + ".xml";
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    try
    {
        NmDatabase::SmVersionedStorageBankConfiguration read;
        NmDatabase::XML::StorageConfigurationSerializer::ReadVersionedStorageConfiguration(NmFile::CmFile(path), read);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
