/*
 * Checks the bank's cache file in both directions: written bytes are compared with a stored
 * fixture and with the output of a Python script, and what is read back is compared record by
 * record. Tables go out through WriteCache, return as text fragments from
 * ReadStorageBankCacheFile, and ReadTableCache turns a fragment into a record, which Describe
 * makes comparable. Other tests cover the older version, cut files, crashes while writing, the
 * size limit and heap use. They share one fixture class, which gtest builds afresh for every test.
 */
#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/HeapTestSupport.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using NmDatabase::BankConfigurationVersion;
using NmDatabase::SmTableBankCacheInformation;
using NmDatabase::XML::CmXmlCacheConfigHandler;
using namespace NmDatabase::NmBankDocumentsTest;

namespace
{
// Binary mode keeps the exact bytes for comparison. A file that cannot be opened yields an empty
// text, not an error, so a caller comparing two files has to make sure that they exist.
std::string ReadText(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after the call.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every table of the file as the bank loader reads it.
std::vector<SmTableBankCacheInformation> ReadCache(const std::string& path, NmDatabase::IPasswordConverter& converter)
{
    // Tables keep the order of the file. An error on the way discards those read so far, so tests
    // of partial reads pass their own callback.
    std::vector<SmTableBankCacheInformation> tables;
    CmXmlCacheConfigHandler::ReadStorageBankCacheFile(NmFile::CmFile(path),
                                                      [&](BankConfigurationVersion version, const std::string& text)
                                                      {
                                                          tables.emplace_back();
                                                          NmDatabase::ConfigurationSerializer::ReadTableCache(
                                                              version, text, converter, tables.back());
                                                      });
    return tables;
}

// Members are built in declaration order, so the temporary directory has to stay above the path
// made from it. The converter answers mode 7 and selection 2, which the expected records of the
// old file contain.
class BankCacheFileTest : public ::testing::Test
{
protected:
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "cache.xml";
    CmFakeConverter m_converter{7, 2};
};
} // namespace

TEST_F(BankCacheFileTest, WrittenFileIsTheFormatsBytesAndReadsBack)
{
    WriteCache(m_path, {FullTable(), PlainTable(), UnnamedTable()});
    EXPECT_EQ(Fixture("cache-1.2.xml"), ReadText(m_path));
    // Two independent XML readers must accept the file as well. Both have to be installed, since a
    // missing command also gives a status other than 0.
    EXPECT_EQ(0, std::system(("xmllint --noout " + m_path).c_str()));
    EXPECT_EQ(0, std::system((NmTestSupport::PythonCommand() +
                              " -c 'import sys, xml.etree.ElementTree as E; "
                              "assert len(E.parse(sys.argv[1]).getroot()) == 3' " +
                              m_path)
                                 .c_str()));

    const auto tables = ReadCache(m_path, m_converter);
    ASSERT_EQ(3u, tables.size());
    SmTableBankCacheInformation full = AsRead(FullTable());
    // The stored password is never part of the cache file.
    full.m_info.m_encryptedPassword.clear();
    EXPECT_EQ(Describe(full), Describe(tables[0]));
    EXPECT_EQ(Describe(AsRead(PlainTable())), Describe(tables[1]));
    EXPECT_EQ(Describe(AsRead(UnnamedTable())), Describe(tables[2]));
    // Reading version 1.2 must not ask for the conversion mode, whereas the old file below leads
    // to three questions.
    EXPECT_EQ(0, m_converter.m_modeQuestions);
    EXPECT_FALSE(std::filesystem::exists(m_temp / ".cache.xml.tmp"));
}

TEST_F(BankCacheFileTest, EmptyBankIsFramedAndReadsNoTables)
{
    WriteCache(m_path, {});
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<bank version=\"1.2\">\n</bank>",
              ReadText(m_path));
    EXPECT_TRUE(ReadCache(m_path, m_converter).empty());
}

TEST_F(BankCacheFileTest, OldFileIsReadWithItsPasswordsConverted)
{
    const auto tables = ReadCache(
        (NmTestSupport::SourceDirectory() / "testdata/Database/BankDocuments/cache-1.1.xml").string(), m_converter);
    ASSERT_EQ(3u, tables.size());
    SmTableBankCacheInformation old;
    old.m_name = "Old & new";
    old.m_size = 10;
    old.m_info.m_preBufferMode = 1;
    old.m_info.m_encryptionAlgorithm = 2;
    old.m_info.m_sizeToEncrypt = 64;
    old.m_info.m_passwordSelection = 2;
    // The fake converter joins its inputs, so this text shows that "pa<" and "pb" arrived
    // unescaped, in this order and with mode 7.
    old.m_info.m_encryptedPassword = "enc(pa<|pb|7)";
    old.m_info.m_archiveSource = "second";
    old.m_info.m_signingAlgorithm = 1;
    old.m_info.m_metaData = {{"k", "v'"}};
    old.m_info.m_bufferedTimeToKeep = NmTimeStamp::CmTimeSpan::FromTicks(250 * 10'000);
    NmDatabase::SmColumnCacheInformation column = Column("c", 5);
    column.m_beginTime = Begin;
    old.m_columns = {column};
    EXPECT_EQ(Describe(old), Describe(tables[0]));

    SmTableBankCacheInformation enabled;
    enabled.m_name = "Enabled";
    enabled.m_info.m_encryptionAlgorithm = 1;
    enabled.m_info.m_passwordSelection = 2;
    // Both passwords arrive empty here, yet the conversion still takes place and gives a text that
    // is not empty.
    enabled.m_info.m_encryptedPassword = "enc(||7)";
    EXPECT_EQ(Describe(enabled), Describe(tables[1]));

    SmTableBankCacheInformation clear;
    clear.m_name = "Clear";
    EXPECT_EQ(Describe(clear), Describe(tables[2]));
    // Three questions in total are expected for the three tables, although only two of them end up
    // with a converted password.
    EXPECT_EQ(3, m_converter.m_modeQuestions);
}

TEST_F(BankCacheFileTest, SplitterDeliversOnlyTablesWithTheFilesVersion)
{
    const std::string table =
        "<table><name>a&amp;b</name><meta_data><entry key=\"&lt;&quot;\">x</entry></meta_data></table>";
    // Each row gives a document, the version its tables must be reported with and how many must
    // arrive. In the first row the loose text and the bank-level configuration between the tables
    // must vanish, leaving two fragments. A version attribute other than 1.2, as in the 1.1 and
    // 1.3 rows, gives 11 like a bank without one.
    const struct
    {
        std::string text;
        uint32_t version;
        size_t tables;
    } cases[] = {
        {"<bank version=\"1.2\">" + table + "text<configuration><x/></configuration>" + table + "</bank>", 12, 2},
        {"<bank>" + table + "</bank>", 11, 1},
        {"<bank version=\"1.1\">" + table + table + "</bank>", 11, 2},
        {"<bank version=\"1.3\">" + table + "</bank>", 11, 1},
        {"<bank version=\"1.2\"></bank>", 12, 0},
    };
    for (const auto& c : cases)
    {
        WriteText(m_path, c.text);
        std::vector<std::string> fragments;
        CmXmlCacheConfigHandler::ReadStorageBankCacheFile(NmFile::CmFile(m_path),
                                                          [&](BankConfigurationVersion version, const std::string& text)
                                                          {
                                                              EXPECT_EQ(c.version, static_cast<uint32_t>(version));
                                                              fragments.push_back(text);
                                                          });
        ASSERT_EQ(c.tables, fragments.size()) << c.text;
        for (const std::string& fragment : fragments)
        {
            // A backward search from position 0 can match only at the start, so this tests for a
            // prefix. The parser writes the blank after the name even when there are no
            // attributes.
            EXPECT_EQ(0u, fragment.rfind("<table ", 0)) << fragment;
            SmTableBankCacheInformation read;
            NmDatabase::ConfigurationSerializer::ReadTableCache(static_cast<BankConfigurationVersion>(c.version),
                                                                fragment, m_converter, read);
            // Entities are resolved on reading and escaped again for the fragment; the values come
            // out right only if neither step is skipped or doubled.
            EXPECT_EQ("a&b", read.m_name);
            EXPECT_EQ("x", read.m_info.m_metaData["<\""]);
        }
    }

    // This is well-formed XML with a readable table, and only the root's name is different. The
    // message is compared so that a CmError with another cause does not pass.
    WriteText(m_path, "<tables>" + table + "</tables>");
    try
    {
        ReadCache(m_path, m_converter);
        FAIL() << "a root other than bank was accepted";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("The XML file was partially parsed", error.GetMessage());
    }
}

TEST_F(BankCacheFileTest, FileCutAnywhereDeliversTheTablesBeforeTheCutThenFails)
{
    const std::string whole = Fixture("cache-1.2.xml");
    std::vector<size_t> tableEnds;
    // Each entry is the offset just past an end tag, which has 8 characters. The offsets ascend,
    // and the counting loop below relies on that.
    for (size_t at = whole.find("</table>"); at != std::string::npos; at = whole.find("</table>", at + 1))
        tableEnds.push_back(at + 8);
    ASSERT_EQ(3u, tableEnds.size());
    // Tries every proper prefix, from the empty file to the one lacking just its last byte. All
    // must fail, so the fixture may not end in something a reader can do without, such as a line
    // end.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        WriteText(m_path, whole.substr(0, cut));
        size_t delivered = 0;
        bool failed = false;
        try
        {
            CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
                NmFile::CmFile(m_path),
                [&](BankConfigurationVersion version, const std::string& text)
                {
                    SmTableBankCacheInformation table;
                    NmDatabase::ConfigurationSerializer::ReadTableCache(version, text, m_converter, table);
                    ++delivered;
                });
        }
        catch (const NmError::CmError&)
        {
            failed = true;
        }
        size_t complete = 0;
        // Counts the tables that end at or before the cut. With ends at 100, 200 and 300, a cut at
        // 250 gives 2, and so does a cut at exactly 200.
        while (complete < tableEnds.size() && tableEnds[complete] <= cut)
            ++complete;
        ASSERT_TRUE(failed) << "cut at " << cut << " read as whole";
        // A table that the cut file does not hold whole may not be delivered, but the last whole
        // one may be missing: with complete at 2, delivered has to be 1 or 2.
        ASSERT_LE(delivered, complete) << "cut at " << cut;
        if (complete > 0)
        {
            ASSERT_GE(delivered + 1, complete) << "cut at " << cut;
        }
    }
}

TEST_F(BankCacheFileTest, CrashWhileWritingLeavesTheOldFileOrTheWholeNewOne)
{
    NmPlatform::CmFileFaultScope faults;
    const std::string root = m_temp / "bank";
    const std::string path = root + "/cache.xml";
    const std::string old = "<bank version=\"1.2\"></bank>";
    NmTestSupport::CmCrashRun run(
        root,
        [&](const std::string& folder)
        {
            std::filesystem::create_directories(folder);
            WriteText(folder + "/cache.xml", old);
        },
        [&](NmTestSupport::CmCrashRun& self)
        {
            WriteCache(path, {FullTable(), PlainTable(), UnnamedTable()});
            self.Acknowledge("written");
        });
    const std::string whole = Fixture("cache-1.2.xml");
    NmTestSupport::AtEveryCrash(run,
                                [&](bool returned)
                                {
                                    const std::string content = ReadText(path);
                                    // Once the write has returned, the new content must have
                                    // survived the crash. Before that either content is accepted,
                                    // but no mixture and no shortened file.
                                    if (returned)
                                        ASSERT_EQ(whole, content);
                                    else
                                        ASSERT_TRUE(content == old || content == whole) << content.substr(0, 200);
                                });
}

TEST_F(BankCacheFileTest, OversizedTableFailsTheRead)
{
    SmTableBankCacheInformation huge = PlainTable();
    // The description alone takes up the whole limit, so the markup around it pushes the table
    // over.
    huge.m_info.m_description.assign(NmDatabase::CmXmlCacheFileSaxParser::MaximumFragmentSize, 'd');
    WriteCache(m_path, {PlainTable(), huge});
    std::vector<std::string> names;
    EXPECT_THROW(
        CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
            NmFile::CmFile(m_path), [&](BankConfigurationVersion, const std::string& text) { names.push_back(text); }),
        NmError::CmError);
    // The small table in front was already handed out when the error came, so a caller has to
    // expect tables before a failure.
    EXPECT_EQ(1u, names.size());
}

TEST_F(BankCacheFileTest, RandomRecordsRoundTrip)
{
    std::mt19937_64 random(97);
    const auto text = [&]
    {
        // No tabs (attribute values turn them into blanks) and never only blanks (such element
        // texts read as empty): both are what XML does to the format, not faults of ours.
        static const char* const pieces[] = {"a", "b", " ", "<", ">", "&", "\"", "'", "\xC3\xA4"};
        std::string value = "x";
        for (size_t count = random() % 12; count > 0; --count)
            value += pieces[random() % std::size(pieces)];
        return value;
    };
    std::vector<SmTableBankCacheInformation> tables(40);
    for (SmTableBankCacheInformation& table : tables)
    {
        table.m_name = text();
        // Draws all 64 bits, so about half of the sizes exceed 2^63-1 and come back saturated;
        // AsRead applies the same cap to the expected side.
        table.m_size = random();
        table.m_info.m_preBufferMode = random() % 3;
        table.m_info.m_encryptionAlgorithm = random() % 3;
        if (table.m_info.m_encryptionAlgorithm != 0)
        {
            table.m_info.m_sizeToEncrypt = random();
            table.m_info.m_passwordSelection = random() % 3;
        }
        table.m_info.m_signingAlgorithm = random() % 3;
        table.m_info.m_description = text();
        table.m_info.m_group = text();
        table.m_info.m_archiveSource = text();
        table.m_info.m_bufferedTimeToKeep = NmTimeStamp::CmTimeSpan::FromTicks(int64_t(random() % 100000) * 10'000);
        for (int entry = 0; entry < int(random() % 3); ++entry)
            table.m_info.m_metaData["k" + text()] = text();
        for (int column = 0; column < int(random() % 3); ++column)
            table.m_columns.push_back(Column("c" + text(), random()));
    }
    WriteCache(m_path, tables);
    const auto read = ReadCache(m_path, m_converter);
    ASSERT_EQ(tables.size(), read.size());
    for (size_t index = 0; index < tables.size(); ++index)
        EXPECT_EQ(Describe(AsRead(tables[index])), Describe(read[index]));
}

namespace
{
// The hex of a text's bytes up to its first zero, where the writer stops.
std::string Hex(const std::string& text)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    // Without a zero byte, find returns npos and substr takes the whole text. The casts matter
    // where char is signed: byte 0xC3 has to give 12 and 3, so "c3", and a negative value would
    // index outside the digits.
    for (const char c : text.substr(0, text.find('\0')))
    {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// The tables as write_cache.py reads them.
std::string Json(const std::vector<SmTableBankCacheInformation>& tables)
{
    // Pre-buffering, encryption and signing are not passed on, so a test using this has to leave
    // them at their defaults, or the script could not account for them.
    std::string json = "[";
    for (const SmTableBankCacheInformation& table : tables)
    {
        const NmDatabase::SmTableBankSettings& settings = table.m_info;
        // A size above 1 means that another table came before and a comma is due; the inner lists
        // look for their own opening bracket instead.
        json += (json.size() > 1 ? ",{" : "{") + std::string("\"name\":\"") + Hex(table.m_name) +
                "\",\"size\":" + std::to_string(table.m_size) + ",\"description\":\"" + Hex(settings.m_description) +
                "\",\"group\":\"" + Hex(settings.m_group) + "\",\"archive\":\"" + Hex(settings.m_archiveSource) +
                "\",\"keep\":" + std::to_string(settings.m_bufferedTimeToKeep.GetMilliseconds()) + ",\"meta\":[";
        for (const auto& [key, value] : settings.m_metaData)
            json += (json.back() == '[' ? "[\"" : ",[\"") + Hex(key) + "\",\"" + Hex(value) + "\"]";
        json += "],\"columns\":[";
        for (const NmDatabase::SmColumnCacheInformation& c : table.m_columns)
        {
            json += (json.back() == '[' ? "{" : ",{") + std::string("\"name\":\"") + Hex(c.m_name) +
                    "\",\"size\":" + std::to_string(c.m_size) + ",\"times\":";
            // The six numbers are told apart by position alone, so their order has to match what
            // the script expects. A column that is not valid passes null, whatever its time fields
            // hold.
            json += c.m_valid
                        ? "[" + std::to_string(c.m_beginTime) + "," + std::to_string(c.m_endTime) + "," +
                              std::to_string(c.m_metaDataFirstRecord) + "," + std::to_string(c.m_metaDataLastRecord) +
                              "," + std::to_string(c.m_beginTimeLastRecord) + "," +
                              std::to_string(c.m_endTimeFirstRecord) + "]"
                        : "null";
            json += "}";
        }
        json += "]}";
    }
    return json + "]";
}
} // namespace

TEST_F(BankCacheFileTest, VariedTablesAreWrittenAsTheFormatRulesGiveThem)
{
    std::mt19937_64 random(131);
    // Runs around the sixteen-byte steps and the writer's pieces, with each special character,
    // bytes of UTF-8 and others, and zeros, which end a text (never its first byte: an element
    // of a text that is not empty is written even when nothing of it is). Keys, which the map
    // sorts by bytes and the rules by characters, keep to UTF-8.
    const auto text = [&](bool key)
    {
        // The last two pieces must stay last: for a key the range is shortened by 2, which leaves
        // out 0xFF and the zero byte. The zero is built with a count, since a literal would end at
        // it and give an empty piece.
        static const std::string pieces[] = {"a", "Z",  "0", " ",        "\t",           "<",    ">",
                                             "&", "\"", "'", "\xC3\xA4", "\xE6\x9D\xB1", "\xFF", std::string(1, '\0')};
        static const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 40, 679, 681, 5000};
        std::string value;
        for (size_t count = lengths[random() % std::size(lengths)]; count > 0; --count)
        {
            const std::string& piece = pieces[random() % (std::size(pieces) - (key ? 2 : 0))];
            value += value.empty() && piece[0] == '\0' ? "z" : piece;
        }
        return value;
    };
    const auto number = [&]
    {
        static const uint64_t edges[] = {0,
                                         9,
                                         10,
                                         99,
                                         100,
                                         99'999'999,
                                         100'000'000,
                                         9'999'999'999'999'999,
                                         10'000'000'000'000'000,
                                         999'999'999'999'999'999,
                                         1'000'000'000'000'000'000,
                                         UINT64_MAX};
        // Half of the numbers come from the edges, where the count of digits changes, as from 99
        // to 100. The others are shifted right by 0 to 63 bits, because unshifted draws would
        // mostly have 19 or 20 digits.
        return random() % 2 == 0 ? edges[random() % std::size(edges)] : random() >> (random() % 64);
    };
    const auto time = [&] { return random() % 5 == 0 ? int64_t{-1} : int64_t(random() % 4'000'000'000'000); };
    std::vector<SmTableBankCacheInformation> tables(120);
    tables[0] = SmTableBankCacheInformation();
    for (size_t index = 1; index < tables.size(); ++index)
    {
        SmTableBankCacheInformation& table = tables[index];
        table.m_name = text(false);
        table.m_size = number();
        table.m_info.m_description = text(false);
        table.m_info.m_group = text(false);
        table.m_info.m_archiveSource = text(false);
        table.m_info.m_bufferedTimeToKeep =
            NmTimeStamp::CmTimeSpan::FromTicks(int64_t(random() % 3 * 100'000) * 10'000);
        for (size_t entry = random() % 4; entry > 0; --entry)
            table.m_info.m_metaData[text(true)] = text(false);
        for (size_t column = random() % 5; column > 0; --column)
        {
            table.m_columns.push_back(Column(text(false), number()));
            NmDatabase::SmColumnCacheInformation& c = table.m_columns.back();
            // About a third of the columns are not valid. Their times are filled all the same, to
            // show that the writer leaves them out.
            c.m_valid = random() % 3 != 0;
            c.m_beginTime = time();
            c.m_endTime = time();
            c.m_beginTimeLastRecord = time();
            c.m_endTimeFirstRecord = time();
            c.m_metaDataFirstRecord = number();
            c.m_metaDataLastRecord = number();
        }
    }
    WriteCache(m_path, tables);
    const std::string records = m_temp / "tables.json";
    const std::string expected = m_temp / "expected.xml";
    WriteText(records, Json(tables));
    ASSERT_EQ(
        0, std::system((NmTestSupport::PythonCommand() + " " +
                        (NmTestSupport::SourceDirectory() / "testdata/Database/BankDocuments/write_cache.py").string() +
                        " " + records + " " + expected)
                           .c_str()));
    const std::string written = ReadText(m_path);
    // Two missing files would both read as empty and compare equal. The size check rules that out
    // and shows that the tables really held much text.
    ASSERT_GT(written.size(), 100'000u);
    EXPECT_TRUE(ReadText(expected) == written) << "the written file differs from the format rules' text";
}

TEST_F(BankCacheFileTest, ReadingManyTablesHoldsAboutOneTableAtATime)
{
    const auto write = [&](const std::string& path, size_t count)
    {
        size_t next = 0;
        CmXmlCacheConfigHandler::WriteStorageBankCacheFile(NmFile::CmFile(path),
                                                           [&](SmTableBankCacheInformation& table)
                                                           {
                                                               if (next == count)
                                                                   return false;
                                                               table = PlainTable();
                                                               table.m_name = "table " + std::to_string(next++);
                                                               return true;
                                                           });
    };
    // The most the read holds beyond what was in use before it; the tables are read as the bank
    // loader reads them and let go.
    const auto peakOfRead = [&](const std::string& path, size_t expectedTables)
    {
        size_t tables = 0;
        ResetHeapPeak();
        const size_t before = HeapInUse();
        CmXmlCacheConfigHandler::ReadStorageBankCacheFile(NmFile::CmFile(path),
                                                          [&](BankConfigurationVersion version, const std::string& text)
                                                          {
                                                              SmTableBankCacheInformation table;
                                                              NmDatabase::ConfigurationSerializer::ReadTableCache(
                                                                  version, text, m_converter, table);
                                                              ++tables;
                                                          });
        EXPECT_EQ(expectedTables, tables);
        return HeapPeak() - before;
    };
    const std::string small = m_temp / "small.xml";
    write(small, 1);
    write(m_path, 50'000);
    const auto fileSize = std::filesystem::file_size(m_path);
    // The reader's own buffers are the same for any file; beyond them, about one table.
    peakOfRead(small, 1);
    // The result of the call above is dropped. Storage that a first read allocates and keeps is
    // therefore already in use here and counts in neither figure.
    const size_t oneTable = peakOfRead(small, 1);
    const size_t manyTables = peakOfRead(m_path, 50'000);
    // The allowance is 65,536 bytes for 50,000 tables, so keeping even two bytes for each table,
    // 100,000 in all, would fail the test.
    EXPECT_LT(manyTables, oneTable + 64 * 1024) << "reading a file of " << fileSize << " bytes";
}
