// A table directory's config.xml in either version, read as the table bank opens a table.
#include "Database/BankDocuments/TableConfigFile.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "table-config-fuzz-" + std::to_string(::getpid()) + ".xml";
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    try
    {
        NmDatabase::ConfigurationSerializer::ReadTableConfigFile(NmFile::CmFile(path), nullptr);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
