/*
 * Checks the chunk buffer and the two bodies it carries, a file and a property, down to single
 * bytes. The helpers build bodies by hand from big-endian words, so the expected layout does not
 * come from the code under test. Most cases fill a chunk, call a reader or writer and compare the
 * message of the error thrown, with an empty message standing for success. File cases work in
 * temporary directories and also check that a refused chunk leaves nothing on disk.
 */
#include "Database/Core/Chunk.h"
#include "Database/Core/FileChunk.h"
#include "Database/Core/PropertyChunk.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmFileTest::ReadBytes;
using NmFileTest::WriteBytes;

namespace
{
// Takes the chunk's size as the length, so zero bytes inside the body are kept.
std::string Bytes(const CmChunk& chunk)
{
    return std::string(reinterpret_cast<const char*>(chunk.GetBuffer()), chunk.GetSize());
}

// ReplaceBuffer has to come first: it makes room for the copy and sets the size that Bytes and the
// readers go by.
void Fill(CmChunk& chunk, const std::string& bytes)
{
    chunk.ReplaceBuffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), chunk.GetBuffer());
}

// Highest byte first: Word(14) gives the bytes 00 00 00 0E.
std::string Word(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Type word 1, the name's length, the name without a terminator, then the content up to the end of
// the chunk with no length of its own. For the 14 letters of "col/block0.blk" the content starts
// at 4 + 4 + 14 = 22.
std::string FileBody(const std::string& name, const std::string& content)
{
    return Word(1) + Word(static_cast<uint32_t>(name.size())) + name + content;
}

// The message of the NmError::CmError a call throws, "" when it throws none.
template <class Error> std::string FailureOf(const std::function<void()>& call, uint32_t* code = nullptr)
{
    // An exception of another class passes through and fails the test, so the class is checked
    // along with the message.
    try
    {
        call();
    }
    catch (const Error& error)
    {
        // Decided at compile time, so GetErrorCode is compiled for CmFileError alone. For other
        // classes, and when nothing is thrown, the caller's code keeps its old value.
        if constexpr (std::is_same_v<Error, NmFile::CmFileError>)
            if (code)
                *code = error.GetErrorCode();
        return error.GetMessage();
    }
    return "";
}

// Lists folders as well as files, so an empty result also proves that no folder was made. Sorted
// because the iterator gives no fixed order.
std::vector<std::string> Entries(const std::filesystem::path& root)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The two texts tell the stages apart: the first is for a body without a full type word, the
// second for one whose name is cut off or refused.
const char* const NotAFileChunk = "Error writing chunk to file. The given chunk is not a valid file chunk!";
const char* const NoValidName = "Error writing chunk to file. The given chunk does not contain a valid file name!";
} // namespace

TEST(Chunk, StreamAccessStaysInsideTheBuffer)
{
    CmChunk chunk(4);
    EXPECT_EQ(3u, chunk.Write("abc", 3, 0));
    // Three of four bytes are taken, so "d" goes in and "efg" is dropped. The return value is the
    // one sign of the cut.
    EXPECT_EQ(1u, chunk.Write("defg", 4, 0)) << "only what fits";
    EXPECT_EQ(0u, chunk.Write("h", 1, 0));
    EXPECT_EQ(4u, chunk.GetSize());
    char read[8] = {};
    // Reading begins at the first byte although writing has reached the end, so the two positions
    // are separate.
    EXPECT_EQ(4u, chunk.Read(read, sizeof read, 0));
    EXPECT_EQ("abcd", std::string(read, 4));
    EXPECT_EQ(0u, chunk.Read(read, sizeof read, 0));
    // The read before had reached the end. Two bytes come back now, so SetSize also puts the read
    // position back to the start.
    chunk.SetSize(2);
    EXPECT_EQ(2u, chunk.Read(read, sizeof read, 0));
    // 5 is more than the 4 bytes of the buffer. The refused call must leave the size at 2.
    EXPECT_THROW(chunk.SetSize(5), NmError::CmIntegrityError);
    EXPECT_EQ(2u, chunk.GetSize());
    // A smaller body in the same buffer is bounded by its own length, not the buffer's.
    chunk.ReplaceBuffer(2);
    EXPECT_EQ(2u, chunk.GetLength());
    EXPECT_EQ(2u, chunk.GetSize());
    EXPECT_THROW(chunk.SetSize(3), NmError::CmIntegrityError);
    // Size 0 empties the chunk and lets writing start over at the first byte, with the length of 2
    // still as its limit.
    chunk.SetSize(0);
    EXPECT_EQ(2u, chunk.Write("xyz", 3, 0));
    EXPECT_EQ("xy", Bytes(chunk));
}

TEST(Chunk, TypeOfTheFirstWord)
{
    CmChunk chunk;
    // 0x01000000 is what a 1 written lowest byte first would look like, so that case pins the byte
    // order. "more" shows that bytes after the type word do not matter to GetType.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Error getting type of chunk. The chunk is not a valid chunk!"},
        {std::string("\0\0\0", 3), "Error getting type of chunk. The chunk is not a valid chunk!"},
        {Word(3), "Error getting type of chunk. The chunk type is unknown!"},
        {Word(0x01000000), "Error getting type of chunk. The chunk type is unknown!"},
        {Word(1), ""},
        {Word(2) + "more", ""},
    };
    for (const auto& [bytes, message] : cases)
    {
        Fill(chunk, bytes);
        EXPECT_EQ(message, FailureOf<NmError::CmError>([&] { chunk.GetType(); }));
    }
    Fill(chunk, Word(2));
    EXPECT_EQ(2u, chunk.GetType());
}

// The bodies as python's struct reads them, big-endian.
TEST(Chunk, BodiesMatchPythonStruct)
{
    const NmTestSupport::CmTempDirectory directory;
    std::filesystem::create_directories(directory.Path() / "table/col");
    // The length 11 is given because the literal holds a zero byte: 5 + 1 + 5.
    WriteBytes(directory / "table/col/pindex.idx", std::string("index\0bytes", 11));
    CmChunk file;
    CmFileChunk::ReadFromFile(file, NmFile::CmDirectory(directory / "table"), NmFile::CmFile("col/pindex.idx"));
    CmChunk property;
    CmPropertyChunk::SetKeyAndValue(property, "TablePasswordEncrypted", "0a1b2c");
    WriteBytes(directory / "file.chunk", Bytes(file));
    WriteBytes(directory / "property.chunk", Bytes(property));
    // Python takes the bodies apart by the lengths found in them, so a wrong length or byte order
    // shows up in the printed line.
    const std::string parsed = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() +
        " -c \"import struct, sys\n"
        "f = open(sys.argv[1], 'rb').read(); p = open(sys.argv[2], 'rb').read()\n"
        "t, n = struct.unpack('>II', f[:8]); print(t, n, f[8:8 + n].decode(), f[8 + n:].hex())\n"
        "t, k = struct.unpack('>II', p[:8]); (v,) = struct.unpack('>I', p[8 + k:12 + k])\n"
        "print(t, k, p[8:8 + k].decode(), v, p[12 + k:12 + k + v].decode(), len(p))\" " +
        NmTestSupport::ShellQuoted(directory / "file.chunk") + " " +
        NmTestSupport::ShellQuoted(directory / "property.chunk"));
    // The file content is printed in hex, where the zero byte shows as 00. The property body adds
    // up to 4 + 4 + 22 + 4 + 6 = 40 bytes.
    EXPECT_EQ("1 14 col/pindex.idx 696e646578006279746573\n"
              "2 22 TablePasswordEncrypted 6 0a1b2c 40\n",
              parsed);
    EXPECT_EQ(1u, file.GetType());
    EXPECT_EQ(2u, property.GetType());
    EXPECT_EQ(file.GetSize(), file.GetLength());
}

TEST(Chunk, PropertyKeyAndValue)
{
    CmChunk chunk;
    CmPropertyChunk::SetKeyAndValue(chunk, "", "");
    // Three words remain when both texts are empty: the type, the key length and the value length.
    EXPECT_EQ(12u, chunk.GetSize());
    EXPECT_EQ(std::make_pair(std::string(), std::string()), CmPropertyChunk::GetKeyAndValue(chunk));

    // 4 + 4 + 3 + 4 + 5 = 20 bytes, with a zero byte inside the value. The trailing text must not
    // become part of it.
    const std::string body = Word(2) + Word(3) + "key" + Word(5) + std::string("va\0ue", 5);
    Fill(chunk, body + "trailing");
    EXPECT_EQ(std::make_pair(std::string("key"), std::string("va\0ue", 5)), CmPropertyChunk::GetKeyAndValue(chunk));
    // Every cut of the body fails with the message of its kind; the whole body reads.
    for (size_t length = 0; length <= body.size(); ++length)
    {
        SCOPED_TRACE(length);
        Fill(chunk, body.substr(0, length));
        const std::string failure = FailureOf<NmError::CmError>([&] { CmPropertyChunk::GetKeyAndValue(chunk); });
        // Cuts of 0 to 3 bytes lack the type word. Cuts of 4 to 19 bytes have the right type but
        // miss a length or some text, and 20 is the whole body.
        if (length < 4)
            EXPECT_EQ("Error getting key and value of property chunk. The chunk is not a valid property chunk!",
                      failure);
        else if (length < body.size())
            EXPECT_EQ("Error getting key and value of property chunk!", failure);
        else
            EXPECT_EQ("", failure);
    }
    // Lengths near 2^32 add up in 64 bits instead of wrapping into the buffer.
    Fill(chunk, Word(2) + Word(0xFFFFFFFF) + "k");
    EXPECT_EQ("Error getting key and value of property chunk!",
              FailureOf<NmError::CmError>([&] { CmPropertyChunk::GetKeyAndValue(chunk); }));
    // The same for the value: 13 + 0xFFFFFFF8 would wrap to 5, inside the 13 bytes present.
    Fill(chunk, Word(2) + Word(1) + "k" + Word(0xFFFFFFF8));
    EXPECT_EQ("Error getting key and value of property chunk!",
              FailureOf<NmError::CmError>([&] { CmPropertyChunk::GetKeyAndValue(chunk); }));
    // A file chunk's type word is refused with the first message, the one for a wrong kind of
    // chunk.
    Fill(chunk, Word(1) + Word(0));
    EXPECT_EQ("Error getting key and value of property chunk. The chunk is not a valid property chunk!",
              FailureOf<NmError::CmError>([&] { CmPropertyChunk::GetKeyAndValue(chunk); }));
}

// Every cut of a file chunk's body either fails with code 15 and writes nothing, or writes the
// file with the bytes present.
TEST(FileChunk, EveryCutFailsOrWritesTheRightFile)
{
    const std::string content = "column data";
    const std::string body = FileBody("col/block0.blk", content);
    for (size_t length = 0; length <= body.size(); ++length)
    {
        SCOPED_TRACE(length);
        // A new directory per cut, so a file written by one length cannot hide a failure of the
        // next.
        const NmTestSupport::CmTempDirectory directory;
        CmChunk chunk;
        Fill(chunk, body.substr(0, length));
        uint32_t code = 0;
        const std::string failure = FailureOf<NmFile::CmFileError>(
            [&] { CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(directory / "table")); }, &code);
        // The body has 33 bytes. Cuts of 0 to 3 lack the type, cuts of 4 to 21 lack part of the
        // name length or name, and from 22 on the name is whole.
        if (length < 4)
            EXPECT_EQ(NotAFileChunk, failure);
        else if (length < 8 + 14)
            EXPECT_EQ(NoValidName, failure);
        else
        {
            EXPECT_EQ("", failure);
            // The content has no length field, so a cut inside it cannot be noticed. At 22 the
            // file is empty, at 25 it holds "col".
            EXPECT_EQ(content.substr(0, length - 22), ReadBytes(directory / "table/col/block0.blk"));
            continue;
        }
        EXPECT_EQ(15u, code);
        // Not even the table folder may be left behind, so the name has to be checked before any
        // folder is made.
        EXPECT_TRUE(Entries(directory.Path()).empty());
    }
}

TEST(FileChunk, RoundTripIntoANewTableDirectory)
{
    const NmTestSupport::CmTempDirectory directory;
    std::filesystem::create_directories(directory.Path() / "source/col");
    // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and bytes
    // above 127 are covered.
    std::string content(70'000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    WriteBytes(directory / "source/col/cindex.idx", content);
    WriteBytes(directory / "source/empty.txt", "");
    // One chunk carries file after file, as a dump passes it.
    CmChunk chunk;
    // The large file goes first. Anything left from it in the reused chunk would show up in the
    // empty file that follows.
    for (const char* name : {"col/cindex.idx", "empty.txt"})
    {
        CmFileChunk::ReadFromFile(chunk, NmFile::CmDirectory(directory / "source"), NmFile::CmFile(name));
        // Neither copy nor deeper exists on the first round, so the write has to create several
        // levels.
        CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(directory / "copy/deeper"));
        EXPECT_EQ(ReadBytes(directory / ("source/" + std::string(name))),
                  ReadBytes(directory / ("copy/deeper/" + std::string(name))));
    }
    EXPECT_EQ(content.size(), std::filesystem::file_size(directory.Path() / "copy/deeper/col/cindex.idx"));
    EXPECT_EQ(0u, std::filesystem::file_size(directory.Path() / "copy/deeper/empty.txt"));
    CmChunk missing;
    EXPECT_THROW(
        CmFileChunk::ReadFromFile(missing, NmFile::CmDirectory(directory / "source"), NmFile::CmFile("none.idx")),
        NmFile::CmFileError);
}

// Names come from clients: none may write outside the table directory.
TEST(FileChunk, RefusesNamesThatLeaveTheTableDirectory)
{
    // Covers names that are empty, absolute, on a drive, or have an empty, "." or ".." part, with
    // either slash. "col/.." is refused although it stays inside the table folder. The last name
    // has a zero byte, at which a C string would end and turn it into "x".
    const std::string hostile[] = {
        "",
        "..",
        "../escaped",
        "col/../../escaped",
        "/tmp/escaped",
        "\\escaped",
        "..\\escaped",
        "C:x",
        "c:\\x",
        ".",
        "./x",
        "col/./x",
        "col//x",
        "col/",
        "col\\",
        "col/..",
        std::string("x\0y", 3),
    };
    for (const std::string& name : hostile)
    {
        SCOPED_TRACE(name);
        // The table lies two levels down, so a name that climbs out of it by one level still lands
        // under root, where Entries finds it.
        const NmTestSupport::CmTempDirectory root;
        CmChunk chunk;
        Fill(chunk, FileBody(name, "payload"));
        uint32_t code = 0;
        EXPECT_EQ(NoValidName,
                  FailureOf<NmFile::CmFileError>(
                      [&] { CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(root / "bank/table")); }, &code));
        EXPECT_EQ(15u, code);
        EXPECT_TRUE(Entries(root.Path()).empty());
        EXPECT_FALSE(CmFileChunk::IsSafeRelativeName(name));
    }
    // Dots are refused only when they make up a whole "." or ".." part, so "c..d" and "..." pass.
    for (const char* name : {"x", "col/pindex.idx", "a.b/c..d", "col\\sub\\block.blk", "..."})
        EXPECT_TRUE(CmFileChunk::IsSafeRelativeName(name)) << name;
    // A name written with the other separator lands in the folder it names.
    const NmTestSupport::CmTempDirectory root;
    CmChunk chunk;
    Fill(chunk, FileBody("col\\block.blk", "data"));
    CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(root / "table"));
    EXPECT_EQ("data", ReadBytes(root / "table/col/block.blk"));
}

// The two halves differ in the last argument of Inject, 4 against 5, and so pin the limit: the
// write gets over four failures and gives up at the fifth.
TEST(FileChunk, FolderCreationIsRetried)
{
    const NmPlatform::CmFileFaultScope faults;
    // Sleeping moves the simulated clock on, so waits between the attempts cost no real time.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const NmTestSupport::CmTempDirectory root;
    std::filesystem::create_directories(root.Path() / "table");
    CmChunk chunk;
    Fill(chunk, FileBody("col/x", "data"));
    const std::string folder = root / "table/col";

    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::CreateDirectory, folder, 5, 4);
    CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(root / "table"));
    EXPECT_EQ("data", ReadBytes(root / "table/col/x"));

    // The folder made by the first half has to go, or the second write would have no need to
    // create it.
    std::filesystem::remove_all(root.Path() / "table/col");
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::CreateDirectory, folder, 5, 5);
    EXPECT_THROW(CmFileChunk::WriteToFile(chunk, NmFile::CmDirectory(root / "table")), NmFile::CmFileError);
    // No injected failure is left over, so all five were used up before the error was thrown.
    EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::CreateDirectory, folder));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "table/col"));
}
