#include "Database/Tables/DumpReader.h"

#include "Database/Core/Chunk.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Primitives/File/FileTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmDumpTest::CodesOf;
using NmFileTest::WriteBytes;
using NmTestSupport::ShellQuoted;

namespace
{
class DumpReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_table + "/col/sub");
        std::filesystem::create_directories(m_table + "/empty");
        WriteBytes(m_table + "/config.xml", "<table/>");
        WriteBytes(m_table + "/col/block0.blk", std::string(70000, 'b') + std::string(1, '\0') + "end");
        WriteBytes(m_table + "/col/pindex.idx", "");
        WriteBytes(m_table + "/col/sub/deep.idx", "deep");
    }

    // Every chunk of the reader, each body framed by its 8-byte little-endian size.
    std::string Stream(CmDumpReader& reader, uint64_t& count)
    {
        std::string stream;
        CmChunk chunk;
        count = 0;
        while (reader.GetNextChunk(chunk))
        {
            ++count;
            const uint64_t size = chunk.GetSize();
            for (int i = 0; i < 8; ++i)
                stream.push_back(char(size >> (8 * i)));
            stream.append(reinterpret_cast<const char*>(chunk.GetBuffer()), size);
        }
        return stream;
    }

    NmTestSupport::CmTempDirectory m_root;
    std::string m_table = m_root / "table";
    SmServerParameters m_settings;
};
} // namespace

// The stream is decoded by python's struct and each file chunk compared with the file on disk.
TEST_F(DumpReaderTest, StreamHoldsEveryFileThenThePropertiesInKeyOrder)
{
    CmDumpReader reader(m_settings, NmFile::CmDirectory(m_table), "TablePasswordEncrypted", "");
    reader.Close();
    reader.Open(NmFile::CmDirectory(m_table), {{"zeta", "1"}, {"TablePasswordEncrypted", "AB12"}, {"alpha", ""}});
    const uint64_t announced = reader.GetNumberOfChunks();
    EXPECT_EQ(7u, announced);
    uint64_t count = 0;
    WriteBytes(m_root / "stream.bin", Stream(reader, count));
    EXPECT_EQ(announced, count);
    EXPECT_EQ(announced, reader.GetNumberOfChunks());
    CmChunk chunk;
    EXPECT_FALSE(reader.GetNextChunk(chunk));

    const std::string script = R"(
import os, struct, sys
table, data = sys.argv[1], open(sys.argv[2], 'rb').read()
at, out = 0, []
while at < len(data):
    (size,) = struct.unpack_from('<Q', data, at); body = data[at + 8:at + 8 + size]; at += 8 + size
    (kind,) = struct.unpack_from('>I', body, 0)
    if kind == 1:
        (n,) = struct.unpack_from('>I', body, 4); name = body[8:8 + n].decode()
        same = open(os.path.join(table, name), 'rb').read() == body[8 + n:]
        out.append('file %s %s' % (name, 'same' if same else 'DIFFERENT'))
    else:
        (k,) = struct.unpack_from('>I', body, 4); key = body[8:8 + k]
        (v,) = struct.unpack_from('>I', body, 8 + k); value = body[12 + k:12 + k + v]
        assert 12 + k + v == len(body)
        out.append('property %s=%s' % (key.decode(), value.decode()))
print(';'.join(out))
)";
    WriteBytes(m_root / "decode.py", script);
    int status = -1;
    const std::string decoded =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + ShellQuoted(m_root / "decode.py") + " " +
                                         ShellQuoted(m_table) + " " + ShellQuoted(m_root / "stream.bin"),
                                     &status);
    ASSERT_EQ(0, status) << decoded;
    // A directory's own files come before its subdirectories', each level in listing order.
    std::list<NmFile::CmFile> files;
    NmFile::CmDirectory(m_table).ListFilesRecursive(NmFile::CmDirectory(m_table), files, true);
    std::string expected;
    for (const auto& file : files)
        expected += "file " + file.GetPath() + " same;";
    expected += "property TablePasswordEncrypted=AB12;property alpha=;property zeta=1\n";
    EXPECT_EQ(expected, decoded);
    EXPECT_EQ("config.xml", files.front().GetPath());
    EXPECT_EQ("col/sub/deep.idx", files.back().GetPath());
}

TEST_F(DumpReaderTest, AnEmptyDirectoryYieldsOnlyItsProperty)
{
    std::filesystem::create_directories(m_root / "bare/nothing");
    CmDumpReader reader(m_settings, NmFile::CmDirectory(m_root / "bare"), "TablePasswordEncrypted", "");
    EXPECT_EQ(1u, reader.GetNumberOfChunks());
    CmChunk chunk;
    ASSERT_TRUE(reader.GetNextChunk(chunk));
    EXPECT_EQ(uint32_t(ChunkTypeProperty), chunk.GetType());
    EXPECT_FALSE(reader.GetNextChunk(chunk));
    EXPECT_FALSE(reader.GetNextChunk(chunk));
}

// Every failure deactivates the reader: the next call fails around code 0 whatever caused it.
TEST_F(DumpReaderTest, FailuresDeactivateTheReader)
{
    const struct
    {
        const char* name;
        std::function<void(CmDumpReader&)> spoil;
        std::pair<int, int> first;
    } cases[] = {
        {"closed", [](CmDumpReader& reader) { reader.Close(); }, {4, 1}},
        {"deactivated", [](CmDumpReader& reader) { reader.Deactivate(); }, {4, 0}},
        {"file gone", [&](CmDumpReader&) { std::filesystem::remove(m_table + "/config.xml"); }, {4, -1}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteBytes(m_table + "/config.xml", "<table/>");
        CmDumpReader reader(m_settings, NmFile::CmDirectory(m_table), "k", "v");
        test.spoil(reader);
        CmChunk chunk;
        EXPECT_EQ(test.first, CodesOf<CmDumpReaderError>([&] { reader.GetNextChunk(chunk); }));
        EXPECT_EQ(std::make_pair(4, 0), CodesOf<CmDumpReaderError>([&] { reader.GetNextChunk(chunk); }));
    }
}

// The next file is read while the caller holds the chunk before it: a file that cannot be read
// still fails at its own chunk, after every chunk before it came whole.
TEST_F(DumpReaderTest, AnUnreadableFileFailsAtItsOwnChunk)
{
    std::list<NmFile::CmFile> files;
    NmFile::CmDirectory(m_table).ListFilesRecursive(NmFile::CmDirectory(m_table), files, true);
    ASSERT_EQ(4u, files.size());
    CmDumpReader reader(m_settings, NmFile::CmDirectory(m_table), "k", "v");
    std::filesystem::remove(m_table + "/" + files.back().GetPath());
    CmChunk chunk;
    for (auto file = files.begin(); file != std::prev(files.end()); ++file)
    {
        ASSERT_TRUE(reader.GetNextChunk(chunk));
        const std::string name = file->GetPath();
        const std::string body(reinterpret_cast<const char*>(chunk.GetBuffer()) + 8 + name.size(),
                               chunk.GetSize() - 8 - name.size());
        EXPECT_EQ(NmFileTest::ReadBytes(m_table + "/" + name), body) << name;
    }
    EXPECT_EQ(4, CodesOf<CmDumpReaderError>([&] { reader.GetNextChunk(chunk); }).first);
    EXPECT_EQ(std::make_pair(4, 0), CodesOf<CmDumpReaderError>([&] { reader.GetNextChunk(chunk); }));
}

TEST_F(DumpReaderTest, OpeningTwiceOrAMissingDirectoryFails)
{
    CmDumpReader reader(m_settings, NmFile::CmDirectory(m_table), "k", "v");
    EXPECT_EQ(std::make_pair(3, 2), CodesOf<CmDumpReaderError>([&] { reader.Open(NmFile::CmDirectory(m_table), {}); }));
    EXPECT_EQ(3, CodesOf<CmDumpReaderError>(
                     [&] { CmDumpReader(m_settings, NmFile::CmDirectory(m_root / "missing"), "k", "v"); })
                     .first);
}
