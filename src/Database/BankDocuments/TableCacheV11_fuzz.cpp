// Old cache fragments as a damaged cache.xml can deliver them: the reader must refuse what it
// cannot read with its own error, never crash or throw anything else.
#include "Database/BankDocuments/TableCacheReaderV11.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        NmDatabase::SmTableBankCacheInformationV11 table;
        NmDatabase::XML::XMLSerializers::V11::ReadTableCacheV11(std::string(reinterpret_cast<const char*>(data), size),
                                                                table);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
