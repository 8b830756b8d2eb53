/*
 * Checks the version 1.3 table document from three sides: the bytes the writer gives, what a read
 * leaves in a record, and the messages a failed read carries. Records are turned into text before
 * they are compared, so a mismatch shows the whole record. The helpers in the unnamed namespace
 * read one text in two ways, as the loader does and through the parser alone, each time into the
 * same prefilled record. The last test sets the two results against each other for thousands of
 * damaged documents. One test also needs the xmllint program and a writable temporary directory.
 */
#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/PlainTableDocument.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/BankDocuments/XmlOutput.h"

#include "Primitives/Common/Error.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using NmDatabase::SmTableBankCacheInformation;
using namespace NmDatabase::NmBankDocumentsTest;
namespace Serializer = NmDatabase::ConfigurationSerializer;

namespace
{
// Follows the inner errors from the outside in, so the message of the outermost element comes
// first and the actual cause last.
std::vector<std::string> Messages(const NmError::CmError& error)
{
    std::vector<std::string> messages;
    for (const NmError::CmError* level = &error; level != nullptr; level = level->GetInnerError())
        messages.push_back(level->GetMessage());
    return messages;
}

// A record with something in every field a document can leave alone.
SmTableBankCacheInformation Prefilled()
{
    // The values differ from a new record's, so a reader that resets a field the document does not
    // mention gives a different description from one that leaves it alone.
    SmTableBankCacheInformation table;
    table.m_size = 7;
    table.m_info.m_passwordSelection = 3;
    table.m_info.m_encryptionAlgorithm = 9;
    table.m_info.m_metaData = {{"old", "1"}};
    // Reading empties the columns first, so this one may survive only where a read fails before
    // that step.
    table.m_columns = {Column("old", 1)};
    return table;
}

// What reading `text` into a prefilled record leaves: the record, and the messages of a failure.
template <typename Read> std::string Outcome(const Read& read)
{
    // Built anew for each read, so nothing of one reading can reach the next.
    SmTableBankCacheInformation table = Prefilled();
    std::string failure;
    try
    {
        read(table);
    }
    catch (const NmError::CmError& error)
    {
        // The record is described after a failure too: two readers must agree on what they had
        // filled in before they threw, not only on the messages.
        for (const std::string& message : Messages(error))
            failure += " | " + message;
    }
    return Describe(table) + failure;
}

// Takes the way of production reads: the plain scan first, the parser only for text the scan
// refuses.
std::string ReadAsTheLoaderDoes(const std::string& text)
{
    return Outcome(
        [&](SmTableBankCacheInformation& table)
        {
            std::vector<char> buffer;
            NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(text, table, buffer);
        });
}

// Skips the plain scan even for text it would take, which makes this the reference the loader's
// result is held against.
std::string ReadThroughTheParser(const std::string& text)
{
    return Outcome(
        [&](SmTableBankCacheInformation& table)
        {
            std::vector<char> buffer;
            NmDatabase::XML::CmXmlCacheConfigHandler::ReadParsedTableCacheInformation(text, table, buffer);
        });
}
} // namespace

TEST(TableDataDocument, WrittenDocumentIsTheFormatsBytesAndReadsBack)
{
    const std::string written = Serializer::GetTableCacheXml(FullTable());
    // Compared byte for byte, so a change in attribute order, short names or left-out defaults
    // fails here even if the document would still read back.
    EXPECT_EQ(Fixture("table-1.3.xml"), written);
    SmTableBankCacheInformation read;
    Serializer::ReadTableCacheXml(written, read);
    EXPECT_EQ(Describe(AsRead(FullTable())), Describe(read));

    // What is left of a table with no columns and no metadata: t4, t7 and t8 are written even when
    // they hold zero, nothing and "none".
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><bank version=\"1.3\">"
              "<t t1=\"T1\" t4=\"0\" t7=\"\" t8=\"none\"/></bank>",
              Serializer::GetTableCacheXml(PlainTable()));
    // Without encryption the stored password is not written.
    SmTableBankCacheInformation clear = PlainTable();
    clear.m_info.m_encryptedPassword = "kept out";
    EXPECT_EQ(Serializer::GetTableCacheXml(PlainTable()), Serializer::GetTableCacheXml(clear));

    // A folder of its own: gates of other checkouts run this test beside it.
    const NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "table-1.3.xml";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before xmllint opens it.
    std::ofstream(path, std::ios::binary) << written;
    // Zero means that the shell found xmllint and that it accepted the document; a machine without
    // the program fails here.
    EXPECT_EQ(0, std::system(("xmllint --noout " + path).c_str()));
}

TEST(TableDataDocument, AttributesReadLeniently)
{
    const std::string head = "<bank version=\"1.3\">";
    // In the first case "abc" has no digits and gives size 0, while 4294967297 is 2^32 + 1, of
    // which 32 bits keep 1. The unknown attribute and the unknown element beside them are passed
    // over without an error.
    const struct
    {
        std::string text;
        std::string expected;
    } cases[] = {
        {head + "<t t4=\"abc\" e3=\"4294967297\" extra=\"1\"/><x/></bank>", "size=0 selection=1 encryption=9"},
        {head + "<t t1=\"n\"/><c c1=\"c\" c2=\"\" c8=\"5\"/></bank>",
         "size=7 selection=3 encryption=9 column c size=5"},
        // Only whole short names count: neighbours, longer and shorter names are passed over.
        {head + "<t t9=\"1\" e5=\"2\" t=\"3\" t41=\"4\" e31=\"5\" t4=\"6\" T4=\"7\"/><c c1=\"c\" c2=\"\" c9=\"1\" "
                "c81=\"2\" c=\"3\"/></bank>",
         "size=6 selection=3 encryption=9 column c size=0"},
        // A 1.2 root knows none of these children: only the columns are emptied.
        {"<bank version=\"1.2\"><t t1=\"n\" t4=\"1\"/><c c1=\"c\"/></bank>", "size=7 selection=3 encryption=9"},
        {"<bank><t t1=\"n\"/></bank>", "size=7 selection=3 encryption=9"},
    };
    for (const auto& c : cases)
    {
        SmTableBankCacheInformation table;
        // The starting values 7, 3 and 9 show up in the summary wherever the document says nothing
        // about a field. The second case has no t4, for example, and so keeps size 7.
        table.m_size = 7;
        table.m_info.m_passwordSelection = 3;
        table.m_info.m_encryptionAlgorithm = 9;
        // No expected text names this column, so each case also proves that the old columns are
        // gone.
        table.m_columns = {Column("old", 1)};
        Serializer::ReadTableCacheXml(c.text, table);
        std::string summary = "size=" + std::to_string(table.m_size) +
                              " selection=" + std::to_string(table.m_info.m_passwordSelection) +
                              " encryption=" + std::to_string(table.m_info.m_encryptionAlgorithm);
        for (const auto& column : table.m_columns)
            summary += " column " + column.m_name + " size=" + std::to_string(column.m_size);
        EXPECT_EQ(c.expected, summary) << c.text;
        // Tick 0 lies in 1601 and the field counts from 1970, hence the negative number. The cast
        // stands inside the minus so that the negation is done on a signed value. Cases without
        // columns have nothing to check here.
        for (const auto& column : table.m_columns)
            EXPECT_EQ(-static_cast<int64_t>(NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970), column.m_beginTime)
                << "an empty time reads as 0 ticks";
    }
}

TEST(TableDataDocument, FailuresNameTheirElement)
{
    const std::string head = "<bank version=\"1.3\">";
    const struct
    {
        std::string text;
        // From the outermost message to the cause. A fault in an m element names that element
        // between the two, giving three levels; the t cases give two.
        std::vector<std::string> messages;
    } cases[] = {
        {head + "<m k=\"a\" x=\"1\"/></bank>",
         {"Error reading 'bank' node!", "Error reading 'meta_data' node!",
          "Wrong attributex while reading 'meta_data' node!"}},
        {head + "<m v=\"1\"/></bank>",
         {"Error reading 'bank' node!", "Error reading 'meta_data' node!",
          "Key is missing while reading 'meta_data' node!"}},
        {head + "<t t6=\"-1\"/></bank>",
         {"Error reading 'bank' node!", "'buffered_millisecs_to_keep' must be greater than zero!"}},
        {head + "<t t8=\"sha\"/></bank>",
         {"Error reading 'bank' node!", "An unknown hashing algorithm string name is used!"}},
    };
    for (const auto& c : cases)
    {
        SmTableBankCacheInformation table;
        try
        {
            Serializer::ReadTableCacheXml(c.text, table);
            // Without this a document that is wrongly accepted would pass unnoticed. It records
            // the failure and goes on, so the other cases still run.
            ADD_FAILURE() << c.text << " was read";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(c.messages, Messages(error)) << c.text;
        }
    }
    SmTableBankCacheInformation table;
    try
    {
        Serializer::ReadTableCacheXml(head + "<t", table);
        ADD_FAILURE() << "a cut document was read";
    }
    catch (const NmError::CmError& error)
    {
        // rfind with position 0 finds the prefix only at the very start of the message. What
        // follows it is the parser's own wording and is left open.
        EXPECT_EQ(0u, error.GetMessage().rfind("XML Parse error:", 0)) << error.GetMessage();
    }
    SmTableBankCacheInformation badSigning = PlainTable();
    // The writer has a failure of its own: it throws for this signing algorithm rather than write
    // a document.
    badSigning.m_info.m_signingAlgorithm = 3;
    EXPECT_THROW(Serializer::GetTableCacheXml(badSigning), NmError::CmError);
}

TEST(TableDataDocument, KeptTimesTooLongForASpanReadAsTheLongest)
{
    // A span is held in ticks, so the longest one in whole milliseconds is INT64_MAX divided by
    // the ticks of a millisecond: 9223372036854775807 / 10000 gives 922337203685477.
    constexpr int64_t Longest = INT64_MAX / NmTimeStamp::CmTimeSpan::TicksPerMillisecond;
    // The 1.1 and 1.2 readers are given a converter; the 1.3 document is read without one.
    CmFakeConverter converter{4, 1};
    for (const std::string number :
         {"922337203685477", "922337203685478", "9223372036854775807", "18446744073709551615"})
    {
        // The first number just fits and comes back unchanged. The second is one too many, the
        // third is INT64_MAX and the last is UINT64_MAX, which does not even fit a signed number;
        // these must stop at the longest span instead of wrapping to a negative one.
        const int64_t expected = number == "922337203685477" ? 922337203685477 : Longest;
        const auto kept = [](const SmTableBankCacheInformation& table)
        { return table.m_info.m_bufferedTimeToKeep.GetMilliseconds(); };
        const std::string element = "<buffered_millisecs_to_keep>" + number + "</buffered_millisecs_to_keep>";
        // Each version reads into a record of its own, so a reader that ignored the value could
        // not pass on what an earlier one had left.
        SmTableBankCacheInformation old;
        Serializer::ReadTableCache(NmDatabase::BankConfigurationVersion11, "<table>" + element + "</table>", converter,
                                   old);
        EXPECT_EQ(expected, kept(old)) << "1.1 " << number;
        SmTableBankCacheInformation current;
        Serializer::ReadTableCache(NmDatabase::BankConfigurationVersion12, "<table>" + element + "</table>", converter,
                                   current);
        EXPECT_EQ(expected, kept(current)) << "1.2 " << number;
        SmTableBankCacheInformation document;
        Serializer::ReadTableCacheXml("<bank version=\"1.3\"><t t6=\"" + number + "\"/></bank>", document);
        EXPECT_EQ(expected, kept(document)) << "1.3 " << number;
    }
}

// Numbers read as signed decimals with strtoll's leniency, overflow saturating.
TEST(TableDataDocument, NumbersReadAsSignedDecimals)
{
    // The expected values are unsigned because the sizes are. "-5" therefore arrives as 2^64 - 5,
    // and 9223372036854775808, one past INT64_MAX, stays at INT64_MAX although the unsigned field
    // could hold it.
    const std::pair<std::string, uint64_t> cases[] = {
        {"0", 0},
        {"007", 7},
        {"123456789012345678", 123456789012345678u},
        {"999999999999999999", 999999999999999999u},
        {"9223372036854775807", 9223372036854775807u},
        {"9223372036854775808", 9223372036854775807u},
        {"99999999999999999999", 9223372036854775807u},
        {"-5", static_cast<uint64_t>(-5)},
        {"-99999999999999999999", static_cast<uint64_t>(INT64_MIN)},
        {"+5", 5},
        {" 7", 7},
        {"12a", 12},
        {"abc", 0},
        {"", 0},
    };
    // The same text goes into t4 of the table and c8 of the column, so both places are held to the
    // same rules.
    for (const auto& [text, expected] : cases)
    {
        SmTableBankCacheInformation table;
        Serializer::ReadTableCacheXml(
            "<bank version=\"1.3\"><t t4=\"" + text + "\"/><c c1=\"x\" c8=\"" + text + "\"/></bank>", table);
        EXPECT_EQ(expected, table.m_size) << '"' << text << '"';
        // An assertion and not an expectation: front() on an empty list is undefined.
        ASSERT_EQ(1u, table.m_columns.size());
        EXPECT_EQ(expected, table.m_columns.front().m_size) << '"' << text << '"';
    }
}

// One buffer serves document after document: nothing of a longer one stays in a shorter one.
TEST(TableDataDocument, DocumentsReadOneAfterAnotherInOneBuffer)
{
    SmTableBankCacheInformation longer = PlainTable();
    longer.m_info.m_description = std::string(500, 'd');
    longer.m_columns = {Column("a-long-column-name", 9)};
    std::vector<char> buffer;
    // The plain table follows a longer document both times, which is where leftovers of the
    // earlier text would show.
    for (const SmTableBankCacheInformation& table : {longer, PlainTable(), FullTable(), PlainTable()})
    {
        // Only the buffer is shared between the rounds; a shared record would hide fields that
        // were not read.
        SmTableBankCacheInformation read;
        NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(Serializer::GetTableCacheXml(table), read,
                                                                            buffer);
        EXPECT_EQ(Describe(AsRead(table)), Describe(read));
    }
}

// Row documents in the writer's own shape are read without the parser's nodes. Whatever the text,
// the record and any failure are those of the parser's reading.
TEST(TableDataDocument, PlainDocumentsReadAsTheParserReadsThem)
{
    // The texts set here hold no character that XML writes as an entity.
    SmTableBankCacheInformation rich = FullTable();
    rich.m_name = "cam-1";
    rich.m_info.m_description = "entrance";
    rich.m_info.m_group = "north";
    rich.m_info.m_archiveSource = "src";
    rich.m_info.m_metaData = {{"k1", "v1"}, {"k2", ""}};
    const std::string written = Serializer::GetTableCacheXml(rich);
    NmDatabase::XML::SmPlainTableDocument plain;
    // Without this check the comparisons below could pass with the parser reading everything and
    // the plain reader never run.
    ASSERT_TRUE(NmDatabase::XML::ScanPlainTableDocument(written, plain)) << "the writer's shape is read plainly";
    SmTableBankCacheInformation read;
    NmDatabase::XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(written, read);
    EXPECT_EQ(Describe(AsRead(rich)), Describe(read));

    const std::string head = std::string(NmDatabase::XML::Declaration) + "<bank version=\"1.3\">";
    // At the plain scan's limits and one past them.
    const auto columns = [&](int count)
    {
        std::string text = head;
        for (int column = 0; column < count; ++column)
            text += "<c c1=\"c" + std::to_string(column) + "\"/>";
        return text + "</bank>";
    };
    // The same attribute is repeated with rising numbers, so the size also shows which of the
    // duplicates a reader takes: attributes(3) holds t4 as 0, 1 and 2.
    const auto attributes = [&](int count)
    {
        std::string text = head + "<t";
        for (int attribute = 0; attribute < count; ++attribute)
            text += " t4=\"" + std::to_string(attribute) + "\"";
        return text + "/></bank>";
    };
    // Grouped by what they try: unknown names, odd numbers, duplicates, quoting and spacing, text
    // around the root, zero bytes, cut documents, failing values, the limits, and other forms of
    // the root.
    std::vector<std::string> texts = {
        written,
        Serializer::GetTableCacheXml(FullTable()),
        head + "</bank>",
        head + "<t/><c/><m k=\"a\" v=\"b\"/><x y=\"1\"/></bank>",
        head + "<t t1=\"\" t4=\" 7\" e2=\"+5\" e3=\"12a\" t2=\"-\"/></bank>",
        head + "<t t4=\"99999999999999999999\" e2=\"-99999999999999999999\"/></bank>",
        head + "<t t4=\"1\" t4=\"2\" t1=\"a\" t1=\"b\"/></bank>",
        head + "<t t1=\"a<b>c\"/></bank>",
        head + "<t t1=\"a&amp;b\"/></bank>",
        head + "<t t1='a'/></bank>",
        head + "<t t1 = \"a\"/></bank>",
        head + "<t t1=\"a\"t4=\"5\"/></bank>",
        head + "<t t1=\"a\" /></bank>",
        head + "<t\tt1=\"a\"/></bank>",
        head + "<t t1=\"a\"></t></bank>",
        head + "<t-x t1=\"a\"/><t t-1=\"b\"/></bank>",
        head + "<!-- note --><t t1=\"a\"/></bank>",
        head + "<t t1=\"a\"/> </bank>",
        head + "<t t1=\"a\"/></bank> ",
        head + "<t t1=\"a\"/></bank><bank version=\"1.3\"/>",
        head + "<t t1=\"a\"/></bank></bank>",
        head + "<t t1=\"a\"/></bank>" + std::string(1, '\0') + "junk",
        head + "<t t1=\"a" + std::string(1, '\0') + "b\"/></bank>",
        head + "<t t1=\"a\"</bank>",
        head + "<t t1=\"a/></bank>",
        head + "<t t1=\"a\"/",
        head + "<m x=\"1\"/></bank>",
        head + "<m v=\"1\"/></bank>",
        head + "<t t6=\"-1\"/></bank>",
        head + "<t t8=\"sha\"/></bank>",
        head + "<c c1=\"a\" c2=\"5\"/><t t5=\"bogus\" e1=\"bogus\"/></bank>",
        columns(16),
        columns(17),
        attributes(96),
        attributes(97),
        std::string(NmDatabase::XML::Declaration) + "<bank version=\"1.2\"><t t1=\"a\"/></bank>",
        std::string(NmDatabase::XML::Declaration) + "<bank version=\"1.3\" ><t t1=\"a\"/></bank>",
        std::string(NmDatabase::XML::Declaration) + " <bank version=\"1.3\"><t t1=\"a\"/></bank>",
        "<bank version=\"1.3\"><t t1=\"a\"/></bank>",
    };
    // Every byte of the writer's document changed or dropped in turn.
    for (size_t at = 0; at < written.size(); ++at)
    {
        // At the last byte the second substr starts at the end of the string, which is allowed and
        // gives an empty one.
        texts.push_back(written.substr(0, at) + written.substr(at + 1));
        // The byte is appended as a char, so '\0' really lands in the text instead of ending it.
        // With the dropped byte this makes fourteen texts for each position.
        for (const char byte : {' ', '\t', '"', '\'', '&', '<', '>', '/', '=', '\0', 'x', '1', '_'})
            texts.push_back(written.substr(0, at) + byte + written.substr(at + 1));
    }
    // Neither result is judged right or wrong by itself; a text that one way reads and the other
    // refuses, or refuses with other messages, is the failure.
    for (const std::string& text : texts)
        EXPECT_EQ(ReadThroughTheParser(text), ReadAsTheLoaderDoes(text)) << text;
}
