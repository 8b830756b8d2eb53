/*
 * Turns table settings and columns into the lines of a version 1.2 element. The public functions
 * each open a batch over the caller's writer, run an internal function of the same purpose on it
 * and flush it, so consecutive calls on one writer keep their order. Text values are escaped,
 * while tags and algorithm names go in as they are. Fields at their empty or zero default mostly
 * produce no line. A column's numbers are formatted directly into reserved batch memory, whose
 * size is worked out at compile time from the tag texts.
 */
#include "Database/BankDocuments/TableCacheWriterV12.h"

#include "Database/BankDocuments/DocumentTimes.h"
#include "Database/BankDocuments/WriteBatch.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Records/SerializationHelper.h"

#include <array>
#include <cstring>
#include <string_view>

namespace NmDatabase::XML::XMLSerializers::V12
{
namespace
{
using namespace std::string_view_literals;

// What a failing table wrote up to its failure still reaches the writer.
template <typename Body> void Batched(ImCacheStreamWriter& writer, const Body& body)
{
    // The batch collects the small pieces of the body before they go to the writer. On an error
    // the collected part is flushed first and the same exception then goes on; should that flush
    // throw, its exception takes the place of the first.
    CmWriteBatch batch(writer);
    try
    {
        body(batch);
    }
    catch (...)
    {
        batch.Flush();
        throw;
    }
    batch.Flush();
}

// Each line is its opening text, its value and its closing text; the fixed texts go in whole.
void WriteTextLine(CmWriteBatch& batch, std::string_view open, const std::string& text, std::string_view close)
{
    batch << open;
    // Only the value is escaped. The opening and closing texts contain the markup itself and would
    // be ruined by it.
    batch.WriteEscaped(text);
    batch << close;
}

void WriteNumberLine(CmWriteBatch& batch, std::string_view open, uint64_t value, std::string_view close)
{
    batch << open << value << close;
}

void WriteWordLine(CmWriteBatch& batch, std::string_view open, const char* word, std::string_view close)
{
    // The word must be a terminated string and not null, because the view measures its length. It
    // is written without escaping, so it must hold no markup characters.
    batch << open << std::string_view(word) << close;
}

void WriteStartTag(CmWriteBatch& batch, std::string_view element, const std::string& version)
{
    // The element name is not escaped and has to be a valid XML name. With `bank` and `1.2` the
    // line is a tab, then <bank version="1.2">; with an empty version it is a tab, then <bank>.
    batch << "\t<"sv << element;
    if (!version.empty())
    {
        batch << " version=\""sv;
        batch.WriteEscaped(version);
        batch << "\""sv;
    }
    batch << ">\n"sv;
}

// A setting at its default leaves no line, and the reader keeps a field whose element is missing.
// Reading the output gives these settings back only if the record being filled starts from
// defaults.
void WriteTableConfiguration(CmWriteBatch& batch, const SmTableBankSettings& settings)
{
    if (!settings.m_description.empty())
        WriteTextLine(batch, "\t\t\t<description>"sv, settings.m_description, "</description>\n"sv);
    if (!settings.m_group.empty())
        WriteTextLine(batch, "\t\t\t<group>"sv, settings.m_group, "</group>\n"sv);
    // One tab, unlike its neighbours: existing files have it so.
    if (settings.m_preBufferMode != 0)
        WriteWordLine(batch, "\t<enable_buffering>"sv,
                      CmSerializationHelper::GetPreBufferModeName(settings.m_preBufferMode), "</enable_buffering>\n"sv);
    // Zero and negative spans are left out, so the cast to unsigned cannot change the value, and
    // the reader never meets a negative number written here.
    const int64_t keptMilliseconds = settings.m_bufferedTimeToKeep.GetMilliseconds();
    if (keptMilliseconds > 0)
        WriteNumberLine(batch, "\t\t\t<buffered_millisecs_to_keep>"sv, static_cast<uint64_t>(keptMilliseconds),
                        "</buffered_millisecs_to_keep>\n"sv);
    // The size and the password selection depend on the algorithm: with algorithm 0 neither is
    // written, even if set.
    if (settings.m_encryptionAlgorithm != 0)
    {
        batch << "\t\t\t<encryption>\n"sv;
        WriteWordLine(batch, "\t\t\t\t<algorithm>"sv,
                      CmSerializationHelper::GetEncryptionAlgorithmName(settings.m_encryptionAlgorithm),
                      "</algorithm>\n"sv);
        WriteNumberLine(batch, "\t\t\t\t<size_to_encrypt>"sv, settings.m_sizeToEncrypt, "</size_to_encrypt>\n"sv);
        WriteNumberLine(batch, "\t\t\t\t<password_selection>"sv, settings.m_passwordSelection,
                        "</password_selection>\n"sv);
        batch << "\t\t\t</encryption>\n"sv;
    }
    if (!settings.m_archiveSource.empty())
        WriteTextLine(batch, "\t\t\t<archive_source>"sv, settings.m_archiveSource, "</archive_source>\n"sv);
    if (!settings.m_metaData.empty())
    {
        batch << "\t\t\t<meta_data>\n"sv;
        // The map is walked in key order, so equal meta data gives equal text. The key is the
        // first attribute of the entry, where ReadMetaDataEntries looks for it.
        for (const auto& [key, value] : settings.m_metaData)
        {
            batch << "\t\t\t\t<entry key=\""sv;
            batch.WriteEscaped(key);
            batch << "\">"sv;
            batch.WriteEscaped(value);
            batch << "</entry>\n"sv;
        }
        batch << "\t\t\t</meta_data>\n"sv;
    }
    if (settings.m_signingAlgorithm != 0)
        WriteWordLine(batch, "\t\t\t<signing_algorithm>"sv,
                      CmSerializationHelper::ConvertSigningAlgorithmToCString(settings.m_signingAlgorithm),
                      "</signing_algorithm>\n"sv);
}

// A column's number lines, in their order: those of a column with times, then the size, which
// every column has. They go into room reserved for all of them at once, so the fixed texts are
// copies of known lengths without a check each.
struct SmNumberLine
{
    std::string_view open;
    std::string_view close;
};
// WriteColumns picks these by index, so the order here and the order of values there must change
// together. Swapping two rows alone would put a value under the wrong tag.
constexpr std::array<SmNumberLine, 6> TimeLines = {{
    {"\t\t\t<begin_time>"sv, "</begin_time>\n"sv},
    {"\t\t\t<end_time>"sv, "</end_time>\n"sv},
    {"\t\t\t<meta_data_first_record>"sv, "</meta_data_first_record>\n"sv},
    {"\t\t\t<meta_data_last_record>"sv, "</meta_data_last_record>\n"sv},
    {"\t\t\t<begin_time_last_record>"sv, "</begin_time_last_record>\n"sv},
    {"\t\t\t<end_time_first_record>"sv, "</end_time_first_record>\n"sv},
}};
constexpr SmNumberLine SizeLine = {"\t\t\t<size>"sv, "</size>\n"sv};
constexpr std::string_view ColumnStart = "\t\t<column>\n"sv;
constexpr std::string_view ColumnEnd = "\t\t</column>\n"sv;

// The most bytes a line can take, whatever its value. For SizeLine that is 9 for the opening text,
// 8 for the closing text and MaximumDigits between them.
constexpr size_t Bound(const SmNumberLine& line)
{
    return line.open.size() + CmWriteBatch::MaximumDigits + line.close.size();
}
// Counts the time lines even for a column that has none, so one reservation suits both cases. A
// row added to TimeLines enlarges it by itself.
constexpr size_t ColumnNumbersBound = []
{
    size_t bound = Bound(SizeLine) + ColumnEnd.size();
    for (const SmNumberLine& line : TimeLines)
        bound += Bound(line);
    return bound;
}();
// A column's numbers are reserved in one piece, which has to fit into the batch. Growth beyond
// that stops the build here.
static_assert(ColumnNumbersBound <= CmWriteBatch::Capacity);

// Copies without a check or a terminator and returns the next free byte. The room must have been
// reserved beforehand.
char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Runs from the inside out: the opening text, then the digits, then the closing text, each
// starting where the one before ended.
char* PutNumberLine(char* out, const SmNumberLine& line, uint64_t value)
{
    return Put(CmWriteBatch::WriteDecimal(Put(out, line.open), value), line.close);
}

void WriteColumns(const std::list<SmColumnCacheInformation>& columns, CmWriteBatch& batch)
{
    for (const SmColumnCacheInformation& column : columns)
    {
        batch << ColumnStart;
        // The name has no fixed maximum length, so it goes through the batch's ordinary output
        // before the room for the numbers is reserved.
        if (!column.m_name.empty())
            WriteTextLine(batch, "\t\t\t<name>"sv, column.m_name, "</name>\n"sv);
        // From here to Commit the column is written only through `out`. Other output to the batch
        // in between would conflict with the reserved room.
        char* out = batch.Reserve(ColumnNumbersBound);
        if (column.m_valid)
        {
            // Times are held in milliseconds and written as ticks, the reverse of ReadColumn. The
            // record numbers and the size are written unconverted.
            out = PutNumberLine(out, TimeLines[0], TicksFromMilliseconds(column.m_beginTime));
            out = PutNumberLine(out, TimeLines[1], TicksFromMilliseconds(column.m_endTime));
            out = PutNumberLine(out, TimeLines[2], column.m_metaDataFirstRecord);
            out = PutNumberLine(out, TimeLines[3], column.m_metaDataLastRecord);
            out = PutNumberLine(out, TimeLines[4], TicksFromMilliseconds(column.m_beginTimeLastRecord));
            out = PutNumberLine(out, TimeLines[5], TicksFromMilliseconds(column.m_endTimeFirstRecord));
        }
        out = PutNumberLine(out, SizeLine, column.m_size);
        // The end pointer tells the batch how much of the room was used, which is less than the
        // bound for short numbers or a column without times.
        batch.Commit(Put(out, ColumnEnd));
    }
}
} // namespace

void WriteStartTag(ImCacheStreamWriter& writer, const std::string& element, const std::string& version)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteStartTag(batch, element, version); });
}

void WriteTableCache(ImCacheStreamWriter& writer, const SmTableBankCacheInformation& table, bool declaration,
                     const std::string& element, const std::string& version)
{
    // The whole table shares one batch. Passing the batch and not the writer selects the internal
    // overloads; the public ones would each open a batch of their own.
    Batched(writer,
            [&](CmWriteBatch& batch)
            {
                if (declaration)
                    batch << Declaration;
                WriteStartTag(batch, element, version);
                if (!table.m_name.empty())
                    WriteTextLine(batch, "\t\t\t<name>"sv, table.m_name, "</name>\n"sv);
                WriteNumberLine(batch, "\t\t\t<size>"sv, table.m_size, "</size>\n"sv);
                WriteTableConfiguration(batch, table.m_info);
                WriteColumns(table.m_columns, batch);
                batch << "\t</"sv << element << ">\n"sv;
            });
}

void WriteTableConfiguration(ImCacheStreamWriter& writer, const SmTableBankSettings& settings)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteTableConfiguration(batch, settings); });
}

void WriteColumns(const std::list<SmColumnCacheInformation>& columns, ImCacheStreamWriter& writer)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteColumns(columns, batch); });
}
} // namespace NmDatabase::XML::XMLSerializers::V12
