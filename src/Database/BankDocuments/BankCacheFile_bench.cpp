// Reading and writing a bank cache file of 10,000 tables against the floor each can reach: a
// bare SAX2 scan of the same bytes with an empty handler, and one fwrite of them, alone and with
// the syncs and the rename that make a cache file durable.
#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

#include "Primitives/File/File.h"

#include <benchmark/benchmark.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t Tables = 10000;

// The content depends on the index alone, so repeated calls give equal tables. The name holds "&"
// and the description "<" and ">", so the benchmarks include the cost of XML escaping and of
// undoing it.
NmDatabase::SmTableBankCacheInformation Table(size_t index)
{
    NmDatabase::SmTableBankCacheInformation table;
    table.m_name = "camera " + std::to_string(index) + " & archive";
    table.m_size = 1'000'000'000 + index;
    table.m_info.m_description = "Entrance <north>";
    table.m_info.m_preBufferMode = 1;
    table.m_info.m_metaData = {{"site", "HQ"}, {"zone", "A"}};
    // Three columns for each table make 30,000 columns in the whole file.
    for (const char* name : {"video", "audio", "events"})
    {
        NmDatabase::SmColumnCacheInformation column;
        column.m_name = name;
        column.m_valid = true;
        column.m_size = 123456 + index;
        // For index 0 the column runs from 1704164645678 to 1704168245678; its first record ends
        // 40 after the start and its last begins 40 before the end.
        column.m_beginTime = 1'704'164'645'678 + static_cast<int64_t>(index);
        column.m_endTime = column.m_beginTime + 3'600'000;
        column.m_beginTimeLastRecord = column.m_endTime - 40;
        column.m_endTimeFirstRecord = column.m_beginTime + 40;
        table.m_columns.push_back(column);
    }
    return table;
}

// The process id keeps runs side by side apart, and `name` keeps the benchmarks apart. The path is
// relative, so the file lands in the working directory, which FwriteReplacing relies on when it
// syncs ".".
std::string PathOf(const char* name)
{
    return "bank-cache-bench-" + std::to_string(::getpid()) + "-" + name + ".xml";
}

// The writer pulls one table per call until the callback returns false after the 10,000th. The
// tables are built during the write, so WriteCacheFile's time includes making them.
void Write(const std::string& path)
{
    size_t next = 0;
    NmDatabase::XML::CmXmlCacheConfigHandler::WriteStorageBankCacheFile(
        NmFile::CmFile(path),
        [&](NmDatabase::SmTableBankCacheInformation& table)
        {
            if (next == Tables)
                return false;
            table = Table(next++);
            return true;
        });
}

const std::string& CacheText()
{
    // Built once, on first use, and then shared. The benchmarks ask for it before their timed
    // loops, so generating it is not measured.
    static const std::string text = []
    {
        const std::string path = PathOf("source");
        Write(path);
        std::ifstream input(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return content;
    }();
    return text;
}

// Leaves passwords as they are, so the read benchmark carries no cost for converting them.
class CmNoConversion : public NmDatabase::IPasswordConverter
{
public:
    void ConvertPasswords(NmDatabase::SmConvertedPasswords&, const std::string&, const std::string&, uint32_t) override
    {
    }
    uint32_t GetConversionMode() override { return 0; }
};

void ReadCacheFile(benchmark::State& state)
{
    const std::string path = PathOf("read");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop reads it.
    std::ofstream(path, std::ios::binary) << CacheText();
    CmNoConversion converter;
    for (auto _ : state)
    {
        size_t tables = 0;
        NmDatabase::XML::CmXmlCacheConfigHandler::ReadStorageBankCacheTables(
            NmFile::CmFile(path),
            [&](const NmDatabase::SmCacheFileTable& cacheTable)
            {
                // A new table for each callback, so nothing is carried over from the table read
                // before.
                NmDatabase::SmTableBankCacheInformation table;
                NmDatabase::ConfigurationSerializer::ReadTableCache(cacheTable, converter, table);
                ++tables;
            });
        // Keeps the count in use, so the optimizer cannot treat it as a dead result.
        benchmark::DoNotOptimize(tables);
    }
    std::remove(path.c_str());
}

void BareSaxScan(benchmark::State& state)
{
    xercesc::XMLPlatformUtils::Initialize();
    const std::string& text = CacheText();
    {
        // The inner scope destroys the reader and the handler before Terminate, as Xerces objects
        // must not outlive the library's shutdown.
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        xercesc::DefaultHandler handler;
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        for (auto _ : state)
        {
            // The source reads the shared text in place and does not adopt the buffer, so the loop
            // involves no file access.
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "cache");
            reader->parse(source);
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
}

void WriteCacheFile(benchmark::State& state)
{
    // One path serves the whole loop, so from the second iteration on the write meets the file of
    // the one before.
    const std::string path = PathOf("write");
    for (auto _ : state)
        Write(path);
    std::remove(path.c_str());
}

void OneFwrite(benchmark::State& state)
{
    const std::string path = PathOf("fwrite");
    const std::string& text = CacheText();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        // fdatasync covers only what the kernel already has, so the bytes still in the stdio
        // buffer must be flushed first.
        std::fflush(file);
        ::fdatasync(::fileno(file));
        std::fclose(file);
    }
    std::remove(path.c_str());
}
// The same bytes by the file calls that make the cache file durable: written beside it, synced,
// renamed over it and the directory synced, as a bank replaces its cache file.
void FwriteReplacing(benchmark::State& state)
{
    const std::string path = PathOf("replaced");
    const std::string temporary = path + ".tmp";
    const std::string& text = CacheText();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        // The data must be on disk before the rename; otherwise a power loss could leave the new
        // name on a file with incomplete content.
        std::fflush(file);
        ::fdatasync(::fileno(file));
        std::fclose(file);
        // The rename replaces `path` in one step, so a reader finds either the old file or the new
        // one, never a mixture.
        std::rename(temporary.c_str(), path.c_str());
        // The rename changes the directory, not the file, so it needs a sync of its own. "." is
        // the right directory because PathOf gives a bare file name.
        const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
        ::fsync(directory);
        ::close(directory);
    }
    // Only `path` is left to remove, since the rename has taken the temporary name away.
    std::remove(path.c_str());
}
} // namespace

BENCHMARK(ReadCacheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSaxScan)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCacheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(OneFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(FwriteReplacing)->Unit(benchmark::kMillisecond);
