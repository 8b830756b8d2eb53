// Table documents from the table database and version 1.2 cache fragments: refused with the
// system's own error, never a crash or another exception; and a document the plain scan takes
// reads as the parser's nodes read it, the same failure included.
#include "Database/BankDocuments/PlainTableDocument.h"
#include "Database/BankDocuments/TableSummaryTestSupport.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using NmDatabase::NmTableSummaryTest::Outcome;
using NmDatabase::NmTableSummaryTest::Summary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string read = Outcome(
        [&](std::string& outcome)
        {
            NmDatabase::SmTableBankCacheInformation table;
            NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(text, table);
            outcome = Summary(table);
        });
    const std::string parsed = Outcome(
        [&](std::string& outcome)
        {
            std::vector<char> buffer;
            NmDatabase::SmTableBankCacheInformation table;
            NmDatabase::XML::CmXmlCacheConfigHandler::ReadParsedTableCacheInformation(text, table, buffer);
            outcome = Summary(table);
        });
    NmDatabase::XML::SmPlainTableDocument plain;
    if (NmDatabase::XML::ScanPlainTableDocument(text, plain) && read != parsed)
        std::abort();
    return 0;
}
