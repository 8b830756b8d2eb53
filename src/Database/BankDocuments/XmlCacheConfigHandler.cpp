/*
 * Writes the cache file of a whole bank and reads back that file or the document of a single
 * table. A write fills a temporary file beside the target, syncs it, renames it over the target
 * and then syncs the directory, in that order, so the final name does not show a half-written
 * file. Reads first try a quick way that takes what the writer gives and turn to a full parser for
 * other text. For a single table that was parsed, the version on the root element picks the
 * reader.
 */
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/GatheringOutputStream.h"
#include "Database/BankDocuments/OutputFileStreamWithStreamOperator.h"
#include "Database/BankDocuments/PlainCacheFile.h"
#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/BankDocuments/TableCacheReaderV11.h"
#include "Database/BankDocuments/TableCacheReaderV12.h"
#include "Database/BankDocuments/TableCacheWriterV12.h"
#include "Database/BankDocuments/TableDataDocumentV13.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileStreamOptions.h"
#include "Primitives/Xerces/SaxReader.h"

#include "Platform/FileSystem/FileCalls.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace NmDatabase::XML
{
namespace
{
constexpr uint64_t CacheFileWriteChunk = 16u << 20;
// Also the size of the gathering stream, so that one gathered write of 1 MiB matches one
// write-back step.
constexpr uint64_t CacheFileWritebackEvery = 1u << 20;

// "/a/b.xml" gives "/a" and "b.xml" gives ".". For "/b.xml" the slash is at 0, and the maximum
// with 1 keeps "/" instead of an empty path.
std::string DirectoryOf(const NmFile::CmFile& file)
{
    const std::string path = file.GetPath();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
}

// "/a/b.xml" becomes "/a/.b.xml.tmp". It stays in the target's directory because a rename works
// only within one file system.
std::string TemporaryPath(const NmFile::CmFile& file)
{
    const std::string path = file.GetPath();
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".tmp";
}

void WriteDocument(const std::string& path, const CmXmlCacheConfigHandler::table_generator_t& generator)
{
    NmFile::SmOutputFileStreamOptions options;
    options.m_implementation = NmFile::FileStreamSystem;
    options.m_writeChunkSize = CacheFileWriteChunk;
    // A file of many tables is mostly on the disk when its sync comes.
    options.m_writebackEvery = CacheFileWritebackEvery;
    auto stream = NmFile::CmFile(path).OpenOutputFileStream(NmFile::ImFileStream::open_create_always, options);
    if (!stream)
        throw CmDatabaseError(QM_LOCATION, "Cannot open '" + path + "' for writing", 0);
    // The file takes the writer's blocks gathered up to the write-back step: a few large writes
    // cost the kernel far less than many small ones, and each hint still follows the same bytes.
    CmGatheringOutputStream gathering(*stream, CacheFileWritebackEvery);
    CmOutputFileStreamWithStreamOperator writer(gathering, CmOutputFileStreamWithStreamOperator::MaximumCapacity);
    WriteDeclaration(writer, true);
    writer << "\n<bank version=\"1.2\">\n";
    SmTableBankCacheInformation table;
    // The generator fills the record and returns true, or returns false at the end; what it left
    // in the record on that last call is not written.
    while (generator(table))
    {
        XMLSerializers::V12::WriteTableCache(writer, table, false, "table", "");
        // The generator gets an empty record each time, so a field it does not set cannot carry
        // over from the table before.
        table = SmTableBankCacheInformation();
    }
    writer << "</bank>";
    // The writer's own block has to go into the gathering stream before that one is flushed, or
    // the end of the document would stay behind.
    writer.Flush();
    // The system stream's flush puts the bytes on the disk before the rename makes them current.
    gathering.Flush();
}

// Anything but an explicit other version counts as 1.2: a missing attribute and an empty value
// both give true. "1.3" gives false, and so does an unknown value such as "2.0", which then goes
// to the 1.3 reader.
bool IsVersion12(const rapidxml::xml_node<char>& root)
{
    constexpr std::string_view Version = "version";
    for (const auto* attribute = root.first_attribute(); attribute != nullptr; attribute = attribute->next_attribute())
    {
        const std::string_view name(attribute->name(), attribute->name_size());
        // The sizes are compared first because std::equal reads as many characters of Version as
        // the name has. Upper case is accepted in the document's name only, and the cast is there
        // because tolower is undefined for negative values.
        const bool isVersion =
            name.size() == Version.size() &&
            std::equal(name.begin(), name.end(), Version.begin(),
                       [](char a, char b) { return a == b || std::tolower(static_cast<unsigned char>(a)) == b; });
        if (!isVersion)
            continue;
        const std::string_view value(attribute->value(), attribute->value_size());
        // The first attribute of that name decides; a second one is not looked at.
        return value.empty() || value == "1.2";
    }
    return true;
}
} // namespace

void CmXmlCacheConfigHandler::WriteStorageBankCacheFile(const NmFile::CmFile& file, const table_generator_t& generator)
{
    const std::string temporary = TemporaryPath(file);
    try
    {
        // The stream is closed when this returns, so the rename below moves a finished file.
        WriteDocument(temporary, generator);
        if (!NmPlatform::ReplaceFile(temporary, file.GetPath()))
            throw NmError::CmSystemError(QM_LOCATION, "rename");
        // The new name is durable only once the directory is.
        if (!NmPlatform::SyncDirectory(DirectoryOf(file)))
            throw NmError::CmSystemError(QM_LOCATION, "fsync");
    }
    catch (...)
    {
        // Before the rename the old file is still untouched. If only the directory sync failed,
        // the new file already stands under the final name although the caller gets an exception.
        NmPlatform::DeleteFile(temporary);
        throw;
    }
}

namespace
{
void ReadCacheFile(const NmFile::CmFile& file, CmXmlCacheFileSaxParser& parser)
{
    NmXerces::ReadFileOrString(file, std::string(), &parser);
    // This is known only at the end, so the callback may already have been given tables when this
    // throws.
    if (!parser.IsBankClosed())
        throw CmDatabaseError(QM_LOCATION, "The XML file was partially parsed", 0);
}
} // namespace

void CmXmlCacheConfigHandler::ReadStorageBankCacheFile(const NmFile::CmFile& file, const on_table_t& onTable)
{
    CmXmlCacheFileSaxParser parser(onTable);
    ReadCacheFile(file, parser);
}

void CmXmlCacheConfigHandler::ReadStorageBankCacheTables(const NmFile::CmFile& file, const on_cache_table_t& onTable)
{
    // What the writer gives is cut into tables without the streaming reader.
    if (ReadPlainCacheFile(file, onTable))
        return;
    CmXmlCacheFileSaxParser parser(onTable);
    ReadCacheFile(file, parser);
}

// Makes a buffer for this one call; whoever reads many documents passes their own to the other
// overload and saves the allocations.
void CmXmlCacheConfigHandler::ReadTableCacheInformation(const std::string& text, SmTableBankCacheInformation& table)
{
    std::vector<char> buffer;
    ReadTableCacheInformation(text, table, buffer);
}

void CmXmlCacheConfigHandler::ReadTableCacheInformation(std::string_view text, SmTableBankCacheInformation& table,
                                                        std::vector<char>& buffer)
{
    // What the writer gives is read where it lies, without a copy or the parser's nodes.
    SmPlainTableDocument plain;
    // The buffer is not touched when the scan succeeds, so callers cannot count on finding the
    // text in it.
    if (ScanPlainTableDocument(text, plain))
    {
        XMLSerializers::V13::ReadTableCache(plain, table);
        return;
    }
    ReadParsedTableCacheInformation(text, table, buffer);
}

void CmXmlCacheConfigHandler::ReadParsedTableCacheInformation(std::string_view text, SmTableBankCacheInformation& table,
                                                              std::vector<char>& buffer)
{
    // rapidxml parses in place and its nodes point into the buffer, so the text is copied first
    // and the buffer must stay unchanged as long as the document is used.
    FillBankDocumentBuffer(buffer, text);
    rapidxml::xml_document<char> document;
    ParseBankDocument(document, buffer);
    rapidxml::xml_node<char>* root = document.first_node();
    // Nodes other than elements, such as a declaration or a comment, can stand before the root.
    while (root != nullptr && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    // Text without any element can parse without an error and is refused here.
    if (root == nullptr)
        throw CmDatabaseError(QM_LOCATION, "XML Parse error:no element found", 0);
    ReadTableCacheElement(*root, table);
}

void CmXmlCacheConfigHandler::ReadTableCacheElement(rapidxml::xml_node<char>& root, SmTableBankCacheInformation& table)
{
    if (IsVersion12(root))
        XMLSerializers::V12::ReadTableCache(root, table);
    else
        XMLSerializers::V13::ReadTableCache(root, table);
}

void CmXmlCacheConfigHandler::ReadTableCacheInformationV11(const NmFile::CmFile& file,
                                                           SmTableBankCacheInformationV11& table)
{
    XMLSerializers::V11::ReadTableCacheV11(CmDatabaseStorage::ReadFile(file), table);
}

void CmXmlCacheConfigHandler::ReadVersionedTableConfigFile(const NmFile::CmFile& file,
                                                           SmVersionedTableConfiguration& configuration)
{
    ConfigurationSerializer::ReadVersionedTableConfigFile(file, configuration);
}
} // namespace NmDatabase::XML
