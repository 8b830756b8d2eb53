// Whole cache files through the streaming reader and the splitter, each table read as the bank
// loader reads it: every failure is the system's own error, the tables taken from the events read
// as their fragments do, and a file the plain reader takes gives those same tables.
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/PlainCacheFile.h"
#include "Database/BankDocuments/TableSummaryTestSupport.h"

#include "Primitives/File/File.h"
#include "Primitives/Xerces/SaxReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

using NmDatabase::NmTableSummaryTest::Outcome;
using NmDatabase::NmTableSummaryTest::Summary;

// The bank loader's read, with tables taken straight from the events, gives what the fragments
// give.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    NmDatabase::NmTableSummaryTest::CmPlainConverter converter;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string fragments = Outcome(
        [&](std::string& outcome)
        {
            NmDatabase::CmXmlCacheFileSaxParser parser(
                [&](NmDatabase::BankConfigurationVersion version, const std::string& fragment)
                {
                    NmDatabase::SmTableBankCacheInformation table;
                    NmDatabase::ConfigurationSerializer::ReadTableCache(version, fragment, converter, table);
                    outcome += Summary(table) + "\n";
                });
            NmXerces::ReadFileOrString(NmFile::CmFile(), text, &parser);
        });
    const std::string tables = Outcome(
        [&](std::string& outcome)
        {
            NmDatabase::CmXmlCacheFileSaxParser parser(
                [&](const NmDatabase::SmCacheFileTable& cacheTable)
                {
                    NmDatabase::SmTableBankCacheInformation table;
                    NmDatabase::ConfigurationSerializer::ReadTableCache(cacheTable, converter, table);
                    outcome += Summary(table) + "\n";
                });
            NmXerces::ReadFileOrString(NmFile::CmFile(), text, &parser);
        });
    if (fragments != tables)
        std::abort();

    // The plain reader takes files only from disk; one file a process, in the run's folder.
    static const std::string path = "plain-cache-" + std::to_string(::getpid()) + ".xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    bool taken = true;
    const std::string plain = Outcome(
        [&](std::string& outcome)
        {
            taken = NmDatabase::XML::ReadPlainCacheFile(NmFile::CmFile(path),
                                                        [&](const NmDatabase::SmCacheFileTable& cacheTable)
                                                        {
                                                            NmDatabase::SmTableBankCacheInformation table;
                                                            NmDatabase::ConfigurationSerializer::ReadTableCache(
                                                                cacheTable, converter, table);
                                                            outcome += Summary(table) + "\n";
                                                        });
        });
    // A file it turns down must have handed on nothing, for the streaming reader to start afresh.
    if (taken ? plain != tables : !plain.empty())
        std::abort();
    return 0;
}
