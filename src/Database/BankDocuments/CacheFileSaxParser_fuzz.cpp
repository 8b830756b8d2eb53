// Whole cache files through the streaming reader and the splitter, each table read as the bank
// loader reads it: every failure is the system's own error, the tables taken from the events read
// as their fragments do, and a file the plain reader takes gives those same tables.
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/PlainCacheFile.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"
#include "Primitives/Xerces/SaxReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
class CmFuzzConverter : public NmDatabase::IPasswordConverter
{
public:
    void ConvertPasswords(NmDatabase::SmConvertedPasswords& result, const std::string& a, const std::string&,
                          uint32_t) override
    {
        result.m_encryptedPassword = a;
    }
    uint32_t GetConversionMode() override { return 0; }
};

// What a read gave, table by table, then its failure: enough to tell two reads apart.
std::string Summary(const NmDatabase::SmTableBankCacheInformation& table)
{
    const NmDatabase::SmTableBankSettings& s = table.m_info;
    std::string text = table.m_name + "|" + std::to_string(table.m_size) + "|" + s.m_description + "|" + s.m_group +
                       "|" + s.m_archiveSource + "|" + s.m_encryptedPassword + "|" + std::to_string(s.m_preBufferMode) +
                       std::to_string(s.m_encryptionAlgorithm) + std::to_string(s.m_signingAlgorithm) +
                       std::to_string(s.m_passwordSelection) + "|" + std::to_string(s.m_sizeToEncrypt) + "|" +
                       std::to_string(s.m_bufferedTimeToKeep.GetTicks());
    for (const auto& [key, value] : s.m_metaData)
        text += "|" + key + "=" + value;
    for (const NmDatabase::SmColumnCacheInformation& c : table.m_columns)
        text += "|" + c.m_name + ":" + std::to_string(c.m_size) + ":" + std::to_string(c.m_beginTime) + ":" +
                std::to_string(c.m_endTime) + ":" + std::to_string(c.m_beginTimeLastRecord) + ":" +
                std::to_string(c.m_endTimeFirstRecord) + ":" + std::to_string(c.m_metaDataFirstRecord) + ":" +
                std::to_string(c.m_metaDataLastRecord);
    return text;
}

template <class Read> std::string Outcome(Read read)
{
    std::string outcome;
    try
    {
        read(outcome);
    }
    catch (const NmError::CmError& error)
    {
        outcome += "failed: " + error.GetDescription();
    }
    return outcome;
}
} // namespace

// The bank loader's read, with tables taken straight from the events, gives what the fragments
// give.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CmFuzzConverter converter;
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
