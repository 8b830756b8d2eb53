/*
 * Supplies the sample records, the fake password converter and the comparison helpers for the bank
 * document tests. A test builds records with the table functions, writes them with WriteCache,
 * reads them back and compares the Describe text of the result with that of AsRead applied to the
 * original. AsRead accounts for what reading changes, so a difference that remains points to the
 * writer or the reader.
 */
#pragma once

#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// The records behind testdata/Database/BankDocuments (make_documents.py) and their comparison.
namespace NmDatabase::NmBankDocumentsTest
{
// Lies above Saturated, so a record holding it shows whether the cap is applied:
// 18446744073709551615 goes out and 9223372036854775807 is expected back.
constexpr uint64_t AllBits = std::numeric_limits<uint64_t>::max();
constexpr uint64_t Saturated = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
// 2024-01-02 03:04:05.678 UTC.
constexpr int64_t Begin = 1'704'164'645'678;

// Answers with a recognisable stored form and counts how often its mode was asked.
class CmFakeConverter : public IPasswordConverter
{
public:
    CmFakeConverter(uint32_t mode, uint32_t selection)
        : m_mode(mode)
        , m_selection(selection)
    {
    }
    // The mode in the text is the one the caller passes, not m_mode, so a 7 in the result shows
    // that the caller asked for the mode and handed it on. Passwords "a" and "b" give
    // "enc(a|b|7)".
    void ConvertPasswords(SmConvertedPasswords& result, const std::string& passwordA, const std::string& passwordB,
                          uint32_t mode) override
    {
        result.m_passwordSelection = m_selection;
        result.m_encryptedPassword = "enc(" + passwordA + "|" + passwordB + "|" + std::to_string(mode) + ")";
    }
    uint32_t GetConversionMode() override
    {
        ++m_modeQuestions;
        return m_mode;
    }

    int m_modeQuestions = 0;

private:
    uint32_t m_mode;
    uint32_t m_selection;
};

// A missing file gives an empty text without an error of its own, so the failure shows up only in
// the caller's comparison.
inline std::string Fixture(const std::string& name)
{
    std::ifstream input(NmTestSupport::SourceDirectory() / "testdata/Database/BankDocuments" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// Writes `tables` as the bank writes its cache file.
inline void WriteCache(const std::string& path, const std::vector<SmTableBankCacheInformation>& tables)
{
    size_t next = 0;
    XML::CmXmlCacheConfigHandler::WriteStorageBankCacheFile(NmFile::CmFile(path),
                                                            [&](SmTableBankCacheInformation& table)
                                                            {
                                                                if (next == tables.size())
                                                                    return false;
                                                                // Copies the whole record, so the caller's tables
                                                                // stay unchanged and nothing of an earlier table
                                                                // remains in the writer's record.
                                                                table = tables[next++];
                                                                return true;
                                                            });
}

inline SmColumnCacheInformation Column(std::string name, uint64_t size)
{
    SmColumnCacheInformation column;
    column.m_name = std::move(name);
    column.m_size = size;
    return column;
}

// Puts characters that XML must escape into names, texts and metadata, and numbers above 2^63-1
// into two fields. The first column is valid and has times, the second has neither. Together with
// the two tables below it has to match the fixture cache-1.2.xml.
inline SmTableBankCacheInformation FullTable()
{
    SmTableBankCacheInformation table;
    table.m_name = "Cam<1>&\"'";
    table.m_size = AllBits;
    SmTableBankSettings& settings = table.m_info;
    settings.m_description = "desc & more";
    settings.m_group = "g'1";
    settings.m_preBufferMode = 1;
    settings.m_bufferedTimeToKeep = NmTimeStamp::CmTimeSpan::FromTicks(5000 * 10'000);
    settings.m_encryptionAlgorithm = 2;
    settings.m_sizeToEncrypt = 1024;
    settings.m_passwordSelection = 1;
    settings.m_encryptedPassword = "secret";
    settings.m_archiveSource = "live<src>";
    settings.m_metaData = {{"a&b", "<v>"}, {"z", "q\"uote"}};
    settings.m_signingAlgorithm = 2;
    SmColumnCacheInformation timed = Column("col1", 4096);
    timed.m_valid = true;
    timed.m_beginTime = Begin;
    timed.m_endTime = Begin + 3'600'000;
    timed.m_metaDataFirstRecord = 7;
    timed.m_metaDataLastRecord = AllBits;
    timed.m_beginTimeLastRecord = Begin + 3'599'000;
    timed.m_endTimeFirstRecord = Begin + 1000;
    table.m_columns = {timed, Column("c2", 0)};
    return table;
}

inline SmTableBankCacheInformation PlainTable()
{
    SmTableBankCacheInformation table;
    table.m_name = "T1";
    return table;
}

// Covers an empty table name and an empty column name, while the sizes beside them are set.
inline SmTableBankCacheInformation UnnamedTable()
{
    SmTableBankCacheInformation table;
    table.m_size = 12;
    table.m_info.m_signingAlgorithm = 1;
    table.m_columns = {Column("", 3)};
    return table;
}

// What a reader gives back: no column is marked valid, and numbers above 2^63-1 saturate.
inline SmTableBankCacheInformation AsRead(SmTableBankCacheInformation table)
{
    // Works on its own copy, as the table is passed by value. The password is left as it is, so a
    // test whose table has one must clear it before comparing with a cache file.
    const auto saturate = [](uint64_t& value) { value = std::min(value, Saturated); };
    saturate(table.m_size);
    saturate(table.m_info.m_sizeToEncrypt);
    for (SmColumnCacheInformation& column : table.m_columns)
    {
        column.m_valid = false;
        saturate(column.m_size);
        saturate(column.m_metaDataFirstRecord);
        saturate(column.m_metaDataLastRecord);
    }
    return table;
}

// Puts a record into one line, so that a failed comparison prints both sides in readable form. A
// field not written here goes unchecked in the tests that compare descriptions, so a new field has
// to be added.
inline std::string Describe(const SmTableBankCacheInformation& table)
{
    std::ostringstream text;
    const SmTableBankSettings& s = table.m_info;
    text << "name=" << table.m_name << " size=" << table.m_size << " prebuffer=" << s.m_preBufferMode
         << " selection=" << s.m_passwordSelection << " encryption=" << s.m_encryptionAlgorithm
         << " signing=" << s.m_signingAlgorithm << " toEncrypt=" << s.m_sizeToEncrypt
         << " description=" << s.m_description << " group=" << s.m_group
         << " keep=" << s.m_bufferedTimeToKeep.GetTicks() << " archive=" << s.m_archiveSource
         << " password=" << s.m_encryptedPassword << " meta={";
    for (const auto& [key, value] : s.m_metaData)
        text << key << ":" << value << ",";
    text << "}";
    for (const SmColumnCacheInformation& c : table.m_columns)
        text << " column(" << c.m_name << " valid=" << c.m_valid << " size=" << c.m_size
             << " meta=" << c.m_metaDataFirstRecord << "/" << c.m_metaDataLastRecord << " times=" << c.m_beginTime
             << "," << c.m_endTime << "," << c.m_beginTimeLastRecord << "," << c.m_endTimeFirstRecord << ")";
    return text.str();
}
} // namespace NmDatabase::NmBankDocumentsTest
