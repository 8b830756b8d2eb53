// Table documents from the table database and version 1.2 cache fragments: refused with the
// system's own error, never a crash or another exception.
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        NmDatabase::SmTableBankCacheInformation table;
        NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(
            std::string(reinterpret_cast<const char*>(data), size), table);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
