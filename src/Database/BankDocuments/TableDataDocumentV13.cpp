#include "Database/BankDocuments/TableDataDocumentV13.h"

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Database/BankDocuments/DocumentTimes.h"
#include "Database/BankDocuments/TableCacheReading.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/SerializationHelper.h"
#include "Primitives/Common/Location.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace NmDatabase::XML::XMLSerializers::V13
{
namespace
{
using node_t = rapidxml::xml_node<char>;

// A constant table: nothing to fill at start-up, nothing inserted by a lookup.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> ShortNames = {{
    {"bank", "t"},
    {"name", "t1"},
    {"group", "t2"},
    {"description", "t3"},
    {"size", "t4"},
    {"prebuffer_mode", "t5"},
    {"buffered_millisecs_to_keep", "t6"},
    {"archive_source", "t7"},
    {"signing_algorithm", "t8"},
    {"algorithm", "e1"},
    {"size_to_encrypt", "e2"},
    {"password_selection", "e3"},
    {"encrypted_password", "e4"},
    {"meta_data", "m"},
    {"column", "c"},
    {"column_name", "c1"},
    {"column_begin_time", "c2"},
    {"column_end_time", "c3"},
    {"column_meta_data_first_record", "c4"},
    {"column_meta_data_last_record", "c5"},
    {"column_begin_time_last_record", "c6"},
    // Holds the end time of the first record, whatever the name says.
    {"column_end_time_last_record", "c7"},
    {"column_size", "c8"},
}};

// The short name, looked up while compiling: a name the table lacks does not compile.
consteval std::string_view Short(std::string_view longName)
{
    for (const auto& [name, shortName] : ShortNames)
    {
        if (name == longName)
            return shortName;
    }
    throw std::out_of_range("no short name");
}

// A long name turned into its short one while compiling, so a lookup per attribute costs a
// compare of two bytes.
struct SmShortNameOf
{
    consteval SmShortNameOf(const char* longName)
        : m_name(Short(longName))
    {
    }
    std::string_view m_name;
};

bool Is(std::string_view name, SmShortNameOf shortName)
{
    return name == shortName.m_name;
}

// Attribute short names are two bytes: a key for a switch, so one attribute costs one jump
// instead of a compare per known name. Any other name gives 0, which no case holds.
constexpr uint32_t KeyOf(std::string_view name)
{
    if (name.size() != 2)
        return 0;
    return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 8 | static_cast<unsigned char>(name[1]);
}

// A case label: a short name of another length would not compile rather than read as 0.
consteval uint32_t Key(SmShortNameOf shortName)
{
    if (shortName.m_name.size() != 2)
        throw std::out_of_range("not a two-byte short name");
    return KeyOf(shortName.m_name);
}

// Attribute numbers: signed decimal, no digits give 0, overflow saturates; kept as the pattern.
uint64_t Number(std::string_view value)
{
    // Digits alone, too few to overflow, as the writer puts them, are summed here; signs, spaces
    // and overflow are left to strtoll.
    constexpr size_t MostPlainDigits = 18;
    const char* text = value.data();
    const size_t size = value.size();
    if (size > 0 && size <= MostPlainDigits)
    {
        uint64_t number = 0;
        size_t at = 0;
        for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
            number = number * 10 + static_cast<uint64_t>(text[at] - '0');
        if (at == size)
            return number;
    }
    // The text is read where it lies: the parser ends every value with a zero byte in place and
    // a plain document's values end at their quote, where a number stops as well.
    return static_cast<uint64_t>(std::strtoll(text, nullptr, 10));
}

// Both attribute readers run once per attribute of every row a bank loads: built into each walker
// below, an attribute costs its switch without a call's register saves and restores.
[[gnu::always_inline]] inline void ReadBankAttribute(std::string_view name, std::string_view value,
                                                     SmTableBankCacheInformation& table)
{
    SmTableBankSettings& settings = table.m_info;
    switch (KeyOf(name))
    {
    case Key("name"): table.m_name.assign(value); break;
    case Key("group"): settings.m_group.assign(value); break;
    case Key("description"): settings.m_description.assign(value); break;
    case Key("size"): table.m_size = Number(value); break;
    case Key("prebuffer_mode"):
        settings.m_preBufferMode = CmSerializationHelper::GetPreBufferModeFromString(std::string(value));
        break;
    case Key("buffered_millisecs_to_keep"):
    {
        const auto milliseconds = static_cast<int64_t>(Number(value));
        if (milliseconds < 0)
            throw CmDatabaseError(QM_LOCATION, "'buffered_millisecs_to_keep' must be greater than zero!", 0);
        settings.m_bufferedTimeToKeep = TableCacheReading::KeptTime(milliseconds);
        break;
    }
    case Key("archive_source"): settings.m_archiveSource.assign(value); break;
    case Key("algorithm"):
        settings.m_encryptionAlgorithm = CmSerializationHelper::GetEncryptionAlgorithmFromString(std::string(value));
        break;
    case Key("size_to_encrypt"): settings.m_sizeToEncrypt = Number(value); break;
    case Key("password_selection"): settings.m_passwordSelection = static_cast<uint32_t>(Number(value)); break;
    case Key("encrypted_password"): settings.m_encryptedPassword.assign(value); break;
    case Key("signing_algorithm"):
        settings.m_signingAlgorithm = CmSerializationHelper::ConvertSigningAlgorithmFromString(value);
        break;
    default: break;
    }
}

// A column's four times, kept in ticks until all its attributes are read.
using column_times_t = std::array<uint64_t, 4>;

[[gnu::always_inline]] inline void ReadColumnAttribute(std::string_view name, std::string_view value,
                                                       SmColumnCacheInformation& column, column_times_t& times)
{
    switch (KeyOf(name))
    {
    case Key("column_name"): column.m_name.assign(value); break;
    case Key("column_begin_time"): times[0] = Number(value); break;
    case Key("column_end_time"): times[1] = Number(value); break;
    case Key("column_meta_data_first_record"): column.m_metaDataFirstRecord = Number(value); break;
    case Key("column_meta_data_last_record"): column.m_metaDataLastRecord = Number(value); break;
    case Key("column_begin_time_last_record"): times[2] = Number(value); break;
    case Key("column_end_time_last_record"): times[3] = Number(value); break;
    case Key("column_size"): column.m_size = Number(value); break;
    default: break;
    }
}

// The readers below take each element's attributes through `forEachAttribute(read)`, which
// calls read(name, value) for them in their order: the parser's nodes and a plain document's
// spans are read by the same code.
template <typename ForEachAttribute>
void ReadCacheColumn(const ForEachAttribute& forEachAttribute, SmColumnCacheInformation& column)
{
    column_times_t times = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    forEachAttribute([&](std::string_view name, std::string_view value)
                     { ReadColumnAttribute(name, value, column, times); });
    column.m_beginTime = MillisecondsFromTicks(times[0]);
    column.m_endTime = MillisecondsFromTicks(times[1]);
    column.m_beginTimeLastRecord = MillisecondsFromTicks(times[2]);
    column.m_endTimeFirstRecord = MillisecondsFromTicks(times[3]);
}

template <typename ForEachAttribute>
void ReadMetaData(const ForEachAttribute& forEachAttribute, std::map<std::string, std::string>& metaData)
{
    try
    {
        std::string key;
        std::string value;
        forEachAttribute(
            [&](std::string_view name, std::string_view text)
            {
                if (name == "k")
                    key.assign(text);
                else if (name == "v")
                    value.assign(text);
                else
                    throw CmDatabaseError(
                        QM_LOCATION, "Wrong attribute" + std::string(name) + " while reading 'meta_data' node!", 0);
            });
        if (key.empty())
            throw CmDatabaseError(QM_LOCATION, "Key is missing while reading 'meta_data' node!", 0);
        metaData[key] = value;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'meta_data' node!", 0, error);
    }
}

// `forEachChild(read)` calls read(name, forEachAttribute) for the root's element children in
// their order. Empties the columns first; other fields keep what the document does not hold.
template <typename ForEachChild> void ReadChildren(const ForEachChild& forEachChild, SmTableBankCacheInformation& table)
{
    table.m_columns.clear();
    try
    {
        forEachChild(
            [&](std::string_view name, const auto& forEachAttribute)
            {
                if (Is(name, "bank"))
                    forEachAttribute([&](std::string_view attribute, std::string_view value)
                                     { ReadBankAttribute(attribute, value, table); });
                else if (Is(name, "column"))
                    ReadCacheColumn(forEachAttribute, table.m_columns.emplace_back());
                else if (Is(name, "meta_data"))
                    ReadMetaData(forEachAttribute, table.m_info.m_metaData);
            });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}

void OpenElement(std::string& out, std::string_view name)
{
    out += '<';
    out.append(name);
}

// ` name="value"`, the value escaped up to its first zero byte, as the stream writers do.
void AppendAttribute(std::string& out, std::string_view name, const char* text)
{
    out += ' ';
    out.append(name);
    out.append("=\"");
    const char* run = text;
    for (; *text != '\0'; ++text)
    {
        const std::string_view entity = XmlEntityOf(*text);
        if (entity.empty())
            continue;
        out.append(run, static_cast<size_t>(text - run));
        out.append(entity);
        run = text + 1;
    }
    out.append(run, static_cast<size_t>(text - run));
    out += '"';
}

void AppendAttribute(std::string& out, std::string_view name, const std::string& value)
{
    AppendAttribute(out, name, value.c_str());
}

void AppendAttribute(std::string& out, std::string_view name, uint64_t value)
{
    out += ' ';
    out.append(name);
    out.append("=\"");
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
    out += '"';
}

void AppendBankAttributes(std::string& out, const SmTableBankCacheInformation& table)
{
    const SmTableBankSettings& settings = table.m_info;
    OpenElement(out, Short("bank"));
    AppendAttribute(out, Short("name"), table.m_name);
    if (!settings.m_group.empty())
        AppendAttribute(out, Short("group"), settings.m_group);
    if (!settings.m_description.empty())
        AppendAttribute(out, Short("description"), settings.m_description);
    AppendAttribute(out, Short("size"), table.m_size);
    if (settings.m_preBufferMode != 0)
        AppendAttribute(out, Short("prebuffer_mode"),
                        CmSerializationHelper::GetPreBufferModeName(settings.m_preBufferMode));
    const int64_t keptMilliseconds = settings.m_bufferedTimeToKeep.GetMilliseconds();
    if (keptMilliseconds > 0)
        AppendAttribute(out, Short("buffered_millisecs_to_keep"), static_cast<uint64_t>(keptMilliseconds));
    AppendAttribute(out, Short("archive_source"), settings.m_archiveSource);
    AppendAttribute(out, Short("signing_algorithm"),
                    CmSerializationHelper::ConvertSigningAlgorithmToCString(settings.m_signingAlgorithm));
    if (settings.m_encryptionAlgorithm != 0)
    {
        AppendAttribute(out, Short("algorithm"),
                        CmSerializationHelper::GetEncryptionAlgorithmName(settings.m_encryptionAlgorithm));
        AppendAttribute(out, Short("size_to_encrypt"), settings.m_sizeToEncrypt);
        AppendAttribute(out, Short("password_selection"), uint64_t{settings.m_passwordSelection});
        AppendAttribute(out, Short("encrypted_password"), settings.m_encryptedPassword);
    }
    out.append("/>");
}

void AppendColumns(std::string& out, const std::list<SmColumnCacheInformation>& columns)
{
    for (const SmColumnCacheInformation& column : columns)
    {
        OpenElement(out, Short("column"));
        AppendAttribute(out, Short("column_name"), column.m_name);
        if (column.m_valid)
        {
            AppendAttribute(out, Short("column_begin_time"), TicksFromMilliseconds(column.m_beginTime));
            AppendAttribute(out, Short("column_end_time"), TicksFromMilliseconds(column.m_endTime));
            AppendAttribute(out, Short("column_meta_data_first_record"), column.m_metaDataFirstRecord);
            AppendAttribute(out, Short("column_meta_data_last_record"), column.m_metaDataLastRecord);
            AppendAttribute(out, Short("column_begin_time_last_record"),
                            TicksFromMilliseconds(column.m_beginTimeLastRecord));
            // Holds the end time of the first record, whatever the name says.
            AppendAttribute(out, Short("column_end_time_last_record"),
                            TicksFromMilliseconds(column.m_endTimeFirstRecord));
        }
        AppendAttribute(out, Short("column_size"), column.m_size);
        out.append("/>");
    }
}

void AppendMetaData(std::string& out, const std::map<std::string, std::string>& metaData)
{
    for (const auto& [key, value] : metaData)
    {
        OpenElement(out, Short("meta_data"));
        AppendAttribute(out, "k", key);
        AppendAttribute(out, "v", value);
        out.append("/>");
    }
}
} // namespace

std::string_view ShortName(std::string_view longName)
{
    for (const auto& [name, shortName] : ShortNames)
    {
        if (name == longName)
            return shortName;
    }
    throw std::out_of_range("no short name for " + std::string(longName));
}

std::string WriteTableCache(const SmTableBankCacheInformation& table)
{
    // Documents are written for every table a storage loads: one string grown by appends,
    // without a virtual call or a temporary per attribute.
    std::string out;
    out.reserve(Declaration.size() + 256 + 160 * table.m_columns.size() + 48 * table.m_info.m_metaData.size());
    out.append(Declaration);
    out.append("<bank version=\"1.3\">");
    AppendBankAttributes(out, table);
    AppendColumns(out, table.m_columns);
    AppendMetaData(out, table.m_info.m_metaData);
    out.append("</bank>");
    return out;
}

void ReadTableCache(rapidxml::xml_node<char>& root, SmTableBankCacheInformation& table)
{
    ReadChildren(
        [&](const auto& readChild)
        {
            for (node_t* child = root.first_node(); child != nullptr; child = child->next_sibling())
            {
                if (child->type() != rapidxml::node_element)
                    continue;
                readChild(std::string_view(child->name(), child->name_size()),
                          [&](const auto& readAttribute)
                          {
                              for (const auto* attribute = child->first_attribute(); attribute != nullptr;
                                   attribute = attribute->next_attribute())
                                  readAttribute(std::string_view(attribute->name(), attribute->name_size()),
                                                std::string_view(attribute->value(), attribute->value_size()));
                          });
            }
        },
        table);
}

void ReadTableCache(const SmPlainTableDocument& document, SmTableBankCacheInformation& table)
{
    ReadChildren(
        [&](const auto& readChild)
        {
            for (uint32_t child = 0; child < document.elementCount; ++child)
            {
                const SmPlainElement& element = document.elements[child];
                readChild(document.Text(element.name),
                          [&](const auto& readAttribute)
                          {
                              const SmPlainAttribute* attribute = document.attributes + element.firstAttribute;
                              for (const SmPlainAttribute* end = attribute + element.attributes; attribute != end;
                                   ++attribute)
                                  readAttribute(document.Text(attribute->name), document.Text(attribute->value));
                          });
            }
        },
        table);
}
} // namespace NmDatabase::XML::XMLSerializers::V13
