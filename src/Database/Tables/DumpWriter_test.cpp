/*
 * Drives the dump writer with chunks from a real reader and with chunks built byte by byte, then
 * inspects the target directory on disk. The helpers compose raw chunk bodies, which lets a test
 * send names and lengths that are malformed on purpose. The target lies two levels below the
 * temporary root, so a file that escapes by one level still lands where a test can count it. Error
 * checks compare two codes, that of the outer error and that of its cause.
 */
#include "Database/Tables/DumpWriter.h"

#include "Database/Core/Chunk.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Database/Core/PropertyChunk.h"
#include "Database/Tables/DumpReader.h"
#include "Primitives/File/FileTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace NmDatabase;
using NmDatabase::NmDumpTest::CodesOf;
using NmFileTest::WriteBytes;
using NmTestSupport::ShellQuoted;

namespace
{
// Four bytes, highest first: Word(40) gives 0, 0, 0, 40. The string is built from a list of
// characters, so its zero bytes are kept.
std::string Word(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

void Fill(CmChunk& chunk, const std::string& body)
{
    chunk.ReplaceBuffer(body.size());
    std::copy(body.begin(), body.end(), chunk.GetBuffer());
}

// The body is the kind 1, the length of the name, the name and then the content, which has no
// length of its own and runs to the end. For "../x" and "escaped" that makes 4 + 4 + 4 + 7 = 19
// bytes.
void FileChunk(CmChunk& chunk, const std::string& name, const std::string& content)
{
    Fill(chunk, Word(1) + Word(uint32_t(name.size())) + name + content);
}

// Counts files and directories at every depth but not the path itself, so an emptied directory
// gives 0 and one holding just c1/block0.blk gives 2.
size_t EntriesIn(const std::string& path)
{
    size_t count = 0;
    for (auto entry = std::filesystem::recursive_directory_iterator(path);
         entry != std::filesystem::recursive_directory_iterator(); ++entry)
        ++count;
    return count;
}

class DumpWriterTest : public ::testing::Test
{
protected:
    // Must stay declared before m_target, whose initializer uses it.
    NmTestSupport::CmTempDirectory m_root;
    std::string m_target = m_root / "area/target";
    SmServerParameters m_settings;

    void SetUp() override { std::filesystem::create_directories(m_target); }
};
} // namespace

// Every file that a reader hands out comes back byte for byte, as cmp sees it.
TEST_F(DumpWriterTest, RebuildsWhatAReaderHandsOut)
{
    const std::string source = m_root / "source";
    std::filesystem::create_directories(source + "/c1/deeper");
    std::filesystem::create_directories(source + "/c2");
    WriteBytes(source + "/config.xml", "<table/>");
    // 1048579 bytes, three past a full mebibyte and ending in zeros, so a lost tail or content cut
    // at a zero byte would show up in cmp.
    WriteBytes(source + "/c1/block3.blk", std::string(1 << 20, '\x7f') + std::string(3, '\0'));
    WriteBytes(source + "/c1/deeper/x.idx", "x");
    WriteBytes(source + "/c2/empty.idx", "");
    CmDumpReader reader(m_settings, NmFile::CmDirectory(source), "TablePasswordEncrypted", "0A0B");
    CmDumpWriter writer(m_settings, NmFile::CmDirectory(m_target));
    CmChunk chunk;
    // One chunk object serves the whole transfer, properties included; the reader returns false
    // once it has nothing more to give.
    while (reader.GetNextChunk(chunk))
        writer.PutNextChunk(chunk);
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ("0A0B", writer.GetProperty("TablePasswordEncrypted", "none"));
    for (const char* name : {"config.xml", "c1/block3.blk", "c1/deeper/x.idx", "c2/empty.idx"})
    {
        // Starts as a failure, so the check below passes only if the command reports 0.
        int status = -1;
        const std::string output = NmTestSupport::CommandOutput(
            "cmp " + ShellQuoted(source + "/" + name) + " " + ShellQuoted(m_target + "/" + name) + " 2>&1", &status);
        EXPECT_EQ(0, status) << name << ": " << output;
    }
    // The comparison by name can't notice extra entries, but the count can: both sides must hold
    // four files and three directories, 7 in all.
    EXPECT_EQ(EntriesIn(source), EntriesIn(m_target));
}

TEST_F(DumpWriterTest, PropertiesKeepTheLastValueOfAKey)
{
    CmDumpWriter writer(m_settings, NmFile::CmDirectory(m_target));
    CmChunk chunk;
    CmPropertyChunk::SetKeyAndValue(chunk, "TablePasswordEncrypted", "first");
    writer.PutNextChunk(chunk);
    CmPropertyChunk::SetKeyAndValue(chunk, "TablePasswordEncrypted", "second");
    writer.PutNextChunk(chunk);
    EXPECT_EQ("second", writer.GetProperty("TablePasswordEncrypted", ""));
    EXPECT_EQ("given", writer.GetProperty("never sent", "given"));
}

// A chunk naming a path outside the target, or of no known kind, empties the target, writes
// nothing elsewhere and leaves the writer refusing every further chunk.
TEST_F(DumpWriterTest, ABadChunkEmptiesTheTargetAndDeactivates)
{
    const std::string outside = m_root / "area/outside";
    // The first four names lead out of the target, one of them only if a backslash counts as a
    // separator. In "name past the body" the length says 40 while five bytes follow, and "unknown
    // kind" carries the kind 3.
    const struct
    {
        const char* name;
        std::function<void(CmChunk&)> fill;
    } cases[] = {
        {"parent", [](CmChunk& chunk) { FileChunk(chunk, "../x", "escaped"); }},
        {"absolute", [&](CmChunk& chunk) { FileChunk(chunk, outside + "/x", "escaped"); }},
        {"backslashes", [](CmChunk& chunk) { FileChunk(chunk, "a\\..\\..\\x", "escaped"); }},
        {"deeper parent", [](CmChunk& chunk) { FileChunk(chunk, "c1/../../outside/x", "escaped"); }},
        {"name past the body", [](CmChunk& chunk) { Fill(chunk, Word(1) + Word(40) + "short"); }},
        {"unknown kind", [](CmChunk& chunk) { Fill(chunk, Word(3) + Word(0)); }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::filesystem::create_directories(outside);
        // Each case needs a new writer, because the failure in the case before has deactivated the
        // old one for good.
        CmDumpWriter writer(m_settings, NmFile::CmDirectory(m_target));
        CmChunk chunk;
        // A good chunk goes first so that there is something to remove; without it the empty
        // target below would prove nothing.
        FileChunk(chunk, "c1/block0.blk", "written first");
        writer.PutNextChunk(chunk);
        ASSERT_TRUE(std::filesystem::exists(m_target + "/c1/block0.blk"));
        test.fill(chunk);
        // The inner code is neither 0 nor 1, so the chunk itself failed and not the state of the
        // writer.
        EXPECT_EQ(std::make_pair(4, -1), CodesOf<CmDumpWriterError>([&] { writer.PutNextChunk(chunk); }));
        EXPECT_TRUE(std::filesystem::is_directory(m_target));
        EXPECT_EQ(0u, EntriesIn(m_target));
        EXPECT_EQ(0u, EntriesIn(outside));
        // Only target and outside may be here. An escaped "../x" would be a third entry.
        EXPECT_EQ(2u, EntriesIn(m_root / "area"));
        FileChunk(chunk, "config.xml", "late");
        // Now the inner code is 0: the writer refuses a well-formed chunk before looking at its
        // type.
        EXPECT_EQ(std::make_pair(4, 0), CodesOf<CmDumpWriterError>([&] { writer.PutNextChunk(chunk); }));
        EXPECT_EQ(0u, EntriesIn(m_target));
    }
}

// Deactivated while open (the table's DeactivateAll) the writer empties the target; once
// closed the files are the table's and stay.
TEST_F(DumpWriterTest, RefusalsAfterDeactivateOrClose)
{
    const struct
    {
        const char* name;
        std::function<void(CmDumpWriter&)> stop;
        std::pair<int, int> codes;
        size_t entriesLeft;
    } cases[] = {
        {"deactivated", [](CmDumpWriter& writer) { writer.Deactivate(); }, {4, 0}, 0},
        {"closed", [](CmDumpWriter& writer) { writer.Close(); }, {4, 1}, 1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CmDumpWriter writer(m_settings, NmFile::CmDirectory(m_target));
        CmChunk chunk;
        FileChunk(chunk, "config.xml", "kept or not");
        writer.PutNextChunk(chunk);
        test.stop(writer);
        // Deactivate only clears a flag. It is this refused chunk that empties the target, or
        // after Close leaves config.xml as the one entry.
        EXPECT_EQ(test.codes, CodesOf<CmDumpWriterError>([&] { writer.PutNextChunk(chunk); }));
        EXPECT_EQ(test.entriesLeft, EntriesIn(m_target));
    }
    CmDumpWriter writer(m_settings, NmFile::CmDirectory(m_target));
    // The constructor has already opened the writer, so this second Open is the one refused.
    EXPECT_EQ(std::make_pair(3, 2), CodesOf<CmDumpWriterError>([&] { writer.Open(NmFile::CmDirectory(m_target)); }));
}
