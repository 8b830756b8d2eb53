/*
 * Exercises the file streams as a caller sees them: first the rules both implementations share,
 * run once for each, then what only one of them does, and last the whole-file text functions and
 * the retrying opener. Each test has its own temporary directory and its own scope for injected
 * faults, which name a file call and a path and stand for full disks, unreadable or offline files
 * and sharing conflicts. Tests of waiting install a simulated clock that sleeping moves forward,
 * so they take no real time and can compare elapsed milliseconds exactly.
 */
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/FileTestSupport.h"
#include "Primitives/File/OpenFileStreamWithRetry.h"
#include "Primitives/File/posix/FileHelpersOS.h"

#include "Primitives/Common/SystemError.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <vector>
#include <thread>
#include <atomic>

using NmFile::CmFile;
using NmFile::CmFileError;
using NmFile::ImFileStream;
using NmFileTest::FileErrorOf;
using NmFileTest::ReadBytes;
using NmFileTest::WriteBytes;
using NmPlatform::CmFileFaults;
using NmPlatform::EmFileCall;

namespace
{
constexpr NmCommon::ImStreamTypes::stream_mode_t Default = NmCommon::ImStreamTypes::mode_default;

// Milliseconds of the platform's monotonic clock, rounded down. Under a simulated clock this is
// simulated time, which is why tests can expect an exact 500 or 1000.
int64_t Now()
{
    return NmPlatform::CmClock::MonotonicNanoseconds() / 1'000'000;
}

int64_t MillisecondsSince(int64_t start)
{
    return Now() - start;
}

// Serves the parameterised tests and the plain ones. GetParam is valid only in the former; the
// plain tests name the implementation themselves.
class FileStreams : public testing::TestWithParam<uint32_t>
{
protected:
    NmTestSupport::CmTempDirectory m_temp;
    NmPlatform::CmFileFaultScope m_faults;
};
} // namespace

TEST_P(FileStreams, ReadWriteSeekAndEndOfFile)
{
    const uint32_t implementation = GetParam();
    const CmFile file(m_temp / "s.bin");
    WriteBytes(file.GetPath(), "abcd");
    {
        NmCommon::ImInputStream* plain = nullptr;
        {
            auto input = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(implementation, 0, 0));
            ASSERT_TRUE(input);
            char buffer[10] = {};
            // A request for nothing returns 0, the same answer as at the end of the file, and
            // leaves the position where it was.
            EXPECT_EQ(0u, input->Read(buffer, 0, Default));
            // Ten bytes are asked for and four are there: a short count is no error. From then on
            // each read answers 0, however often it is repeated.
            EXPECT_EQ(4u, input->Read(buffer, 10, NmCommon::ImStreamTypes::mode_non_blocking));
            EXPECT_EQ("abcd", std::string(buffer, 4));
            EXPECT_EQ(0u, input->Read(buffer, 10, Default));
            EXPECT_EQ(0u, input->Read(buffer, 10, Default));
            // A reading stream still answers its position queries, also after the end.
            EXPECT_EQ(4u, input->GetSize());
            EXPECT_EQ(4u, input->GetStreamOffset());
            // The origin 7 is none of the three defined ones and is taken as the beginning: the
            // position becomes 1, where counting from the current position or the end, both 4,
            // would give 5.
            input->Seek(1, 7);
            EXPECT_EQ(1u, input->GetStreamOffset());
            // One before the end of four bytes is offset 3, so a single byte, d, is left. Reading
            // it moves the position to 4, and two back from there is 2.
            input->Seek(-1, NmFile::ImSeekableStream::seek_end);
            EXPECT_EQ(1u, input->Read(buffer, 10, Default));
            EXPECT_EQ('d', buffer[0]);
            input->Seek(-2, NmFile::ImSeekableStream::seek_current);
            EXPECT_EQ(2u, input->GetStreamOffset());
            // Asking for the size must not move the position, so the offset is read again after
            // it.
            EXPECT_EQ(4u, input->GetSize());
            EXPECT_EQ(2u, input->GetStreamOffset());
            FileErrorOf([&] { input->Seek(-10, NmFile::ImSeekableStream::seek_begin); }, NmFile::FileErrorSeek);
        }
        // Released through the plainest interface, the whole stream goes.
        auto stream = file.OpenFileStream(
            ImFileStream::open_existing,
            NmFile::SmFileStreamOptions(implementation, ImFileStream::access_read_write, 0, 0, 0, 0));
        // A bare pointer that holds no reference: it is usable only while stream lives.
        plain = stream.Get();
        ASSERT_NE(nullptr, plain);
        // Opening an existing file keeps its bytes and starts at 0, so XY replaces ab. Reading all
        // four bytes moves the position to 4, and ef is then appended there, which makes the size
        // 6.
        EXPECT_EQ(2u, stream->Write("XY", 2, Default));
        stream->Seek(0, NmFile::ImSeekableStream::seek_begin);
        char buffer[4] = {};
        EXPECT_EQ(4u, plain->Read(buffer, 4, Default));
        EXPECT_EQ("XYcd", std::string(buffer, 4));
        EXPECT_EQ(2u, stream->Write("ef", 2, Default));
        EXPECT_EQ(6u, stream->GetSize());
        stream->Flush();
    }
    // Read only after the block has ended and the stream is closed.
    EXPECT_EQ("XYcdef", ReadBytes(file.GetPath()));

    const std::string missing = FileErrorOf(
        [&] { CmFile(m_temp / "missing").OpenInputFileStream(NmFile::SmInputFileStreamOptions(implementation, 0, 0)); },
        NmFile::FileErrorOpen);
    // Position 0 means the text starts with this sentence. What follows it may differ between the
    // two implementations.
    EXPECT_EQ(0u, missing.find("Failed to open file '" + (m_temp / "missing") + "'!"));
    // The system stream carries the refused system call as an inner error, whose text follows the
    // arrow.
    if (implementation == NmFile::FileStreamSystem)
    {
        EXPECT_NE(std::string::npos, missing.find("<- CreateFile : The system cannot find the file specified."));
    }
    // A sharing refusal of the platform is an opening error like any other.
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation);
    FileErrorOf([&] { file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(implementation, 0, 0)); },
                NmFile::FileErrorOpen);
}

TEST_P(FileStreams, ReadAtLeavesThePositionAlone)
{
    const uint32_t implementation = GetParam();
    const CmFile file(m_temp / "at.bin");
    WriteBytes(file.GetPath(), "0123456789");
    auto stream =
        file.OpenFileStream(ImFileStream::open_existing,
                            NmFile::SmFileStreamOptions(implementation, ImFileStream::access_read_write, 0, 0, 0, 0));
    char buffer[16] = {};
    // Moves the position to 2, a place other than the start, so that a ReadAt which reset or moved
    // it would be noticed.
    EXPECT_EQ(2u, stream->Read(buffer, 2, Default));
    EXPECT_EQ(3u, stream->ReadAt(6, buffer, 3));
    EXPECT_EQ("678", std::string(buffer, 3));
    // Fewer only at the end; nothing past it.
    EXPECT_EQ(2u, stream->ReadAt(8, buffer, 5));
    EXPECT_EQ("89", std::string(buffer, 2));
    // An offset beyond the end, 12 in a file of 10 bytes, answers 0 like the end itself and throws
    // nothing.
    EXPECT_EQ(0u, stream->ReadAt(12, buffer, 4));
    EXPECT_EQ(2u, stream->GetStreamOffset());
    // The ordinary read goes on at 2, as if no ReadAt had come between, and leaves the position at
    // 4, where ab is then written.
    EXPECT_EQ(2u, stream->Read(buffer, 2, Default));
    EXPECT_EQ("23", std::string(buffer, 2));
    EXPECT_EQ(2u, stream->Write("ab", 2, Default));
    // The file now reads 0123ab6789. ReadAt has to see the two bytes just written although nothing
    // has flushed the stream.
    EXPECT_EQ(4u, stream->ReadAt(3, buffer, 4));
    EXPECT_EQ("3ab6", std::string(buffer, 4));
    // A failed read is the stream's read error; the position stays here too.
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorAccessDenied);
    FileErrorOf([&] { stream->ReadAt(0, buffer, 4); }, NmFile::FileErrorRead);
    // Two reads and one write of two bytes each make 6; neither the ReadAt calls nor the failed
    // one count.
    EXPECT_EQ(6u, stream->GetStreamOffset());
}

TEST_P(FileStreams, WriteAtLeavesThePositionAlone)
{
    const uint32_t implementation = GetParam();
    const CmFile file(m_temp / "write-at.bin");
    WriteBytes(file.GetPath(), "0123456789");
    auto stream =
        file.OpenFileStream(ImFileStream::open_existing,
                            NmFile::SmFileStreamOptions(implementation, ImFileStream::access_read_write, 0, 0, 0, 0));
    char buffer[4] = {};
    EXPECT_EQ(3u, stream->Read(buffer, 3, Default));
    // Replaces the first two bytes while the position stays at 3, where the C goes later.
    stream->WriteAt(0, "ab", 2);
    EXPECT_EQ(3u, stream->GetStreamOffset());
    // Past the end the file grows to take the bytes.
    stream->WriteAt(11, "yz", 2);
    EXPECT_EQ(3u, stream->GetStreamOffset());
    EXPECT_EQ(1u, stream->Write("C", 1, Default));
    EXPECT_EQ(4u, stream->GetStreamOffset());
    if (implementation == NmFile::FileStreamSystem)
    {
        // A refused write is the stream's write error and changes nothing.
        CmFileFaults::Inject(EmFileCall::Write, file.GetPath(), NmPlatform::ErrorAccessDenied);
        FileErrorOf([&] { stream->WriteAt(5, "!", 1); }, NmFile::FileErrorWrite);
        EXPECT_EQ(4u, stream->GetStreamOffset());
    }
    stream->Flush();
    // The stream is closed before the file is read back, so no byte can still be waiting in a
    // buffer.
    stream.Release();
    // The old end was 10 and the write began at 11, so the byte between them is zero. The length
    // 13 is given because the literal would otherwise end at that zero.
    EXPECT_EQ(std::string("ab2C456789\0yz", 13), ReadBytes(file.GetPath()));
}

INSTANTIATE_TEST_SUITE_P(BothImplementations, FileStreams,
                         testing::Values(NmFile::FileStreamStandardLibrary, NmFile::FileStreamSystem));

TEST_F(FileStreams, OpeningRulesOfBothImplementations)
{
    const CmFile file(m_temp / "o.bin");
    // The number 2 names neither implementation. The openers then return an empty pointer instead
    // of throwing, and they leave no file behind, although open_always would create one.
    EXPECT_FALSE(file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(2, 0, 0)));
    EXPECT_FALSE(file.OpenOutputFileStream(ImFileStream::open_always, NmFile::SmOutputFileStreamOptions(2, 0, 0)));
    EXPECT_EQ(NmFile::FileStatusNone, file.GetStatus());

    // Access 0 is reading. A mode that could create the file is refused together with it, and the
    // text says so.
    EXPECT_EQ("Failed to open file '" + file.GetPath() + "'. Refuse to create new file in read mode!",
              FileErrorOf([&] { NmFile::CmFileHelpersOS::Open(file.GetPath(), ImFileStream::open_always, 0); },
                          NmFile::FileErrorOpen));
    // Once the file exists, a reading open succeeds. It hands back a plain descriptor, which the
    // caller has to close.
    WriteBytes(file.GetPath(), "x");
    ::close(NmFile::CmFileHelpersOS::Open(file.GetPath(), ImFileStream::open_existing, ImFileStream::access_read));

    for (const uint32_t implementation : {NmFile::FileStreamStandardLibrary, NmFile::FileStreamSystem})
    {
        // The file exists in both rounds: it was written above for the first and is left as kept
        // for the second. So creating it as new must fail each time.
        EXPECT_EQ(0u, FileErrorOf(
                          [&] {
                              file.OpenOutputFileStream(ImFileStream::open_create_new,
                                                        NmFile::SmOutputFileStreamOptions(implementation, 0, 0));
                          },
                          NmFile::FileErrorOpen)
                          .find("Failed to open file '" + file.GetPath() + "'"));
        // The returned stream is dropped at once, which closes the file. Opening alone must have
        // emptied it.
        file.OpenOutputFileStream(ImFileStream::open_create_always,
                                  NmFile::SmOutputFileStreamOptions(implementation, 0, 0));
        EXPECT_EQ(0u, file.GetSize());
        WriteBytes(file.GetPath(), "kept");
        // Opening for output without a creating mode must leave the content alone, even when
        // nothing is written.
        file.OpenOutputFileStream(ImFileStream::open_existing, NmFile::SmOutputFileStreamOptions(implementation, 0, 0));
        EXPECT_EQ("kept", ReadBytes(file.GetPath()));
    }
    EXPECT_EQ("Failed to open file '" + file.GetPath() + "'. File already exists!",
              FileErrorOf(
                  [&]
                  {
                      file.OpenOutputFileStream(
                          ImFileStream::open_create_new,
                          NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 0, 0));
                  },
                  NmFile::FileErrorOpen));

    // Pre-sizing: the system stream keeps the length; the standard-library stream's truncating
    // mode undoes it.
    const CmFile sized(m_temp / "sized.bin");
    {
        auto output = sized.OpenOutputFileStream(
            ImFileStream::open_create_new, NmFile::SmOutputFileStreamOptions(NmFile::FileStreamSystem, 1048576, 0));
        // The length is there as soon as the stream is open, while the position still starts at 0.
        // The ten bytes written next therefore fill the front of the file and do not extend it.
        EXPECT_EQ(1048576u, sized.GetSize());
        EXPECT_EQ(0u, output->GetStreamOffset());
        output->Write("0123456789", 10, Default);
    }
    EXPECT_EQ(1048576u, sized.GetSize());
    EXPECT_EQ("0123456789", ReadBytes(sized.GetPath()).substr(0, 10));
    sized.OpenOutputFileStream(ImFileStream::open_create_always,
                               NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 4096, 0));
    EXPECT_EQ(0u, sized.GetSize());
    {
        auto output = sized.OpenOutputFileStream(
            ImFileStream::open_always, NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 4096, 0));
        // This mode does not truncate, so the initial size holds for the standard-library stream
        // too. Two bytes written at the front leave it at 4096.
        EXPECT_EQ(4096u, sized.GetSize());
        output->Write("ab", 2, Default);
        EXPECT_EQ(4096u, output->GetSize());
        EXPECT_EQ(2u, output->GetStreamOffset());
    }
}

TEST_F(FileStreams, StandardLibraryStreamReservesItsSizeAndTellsALostFinalWrite)
{
    // Pre-sizing reserves the blocks, so a full disk shows when the stream opens rather than at
    // some later write.
    const CmFile sized(m_temp / "reserved.bin");
    {
        const auto output = sized.OpenOutputFileStream(
            ImFileStream::open_create_new,
            NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 1048576, 0));
        struct stat info
        {
        };
        ASSERT_EQ(0, ::stat(sized.GetPath().c_str(), &info));
        EXPECT_EQ(1048576, info.st_size);
        // The block count is in units of 512 bytes, so 1048576 bytes need at least 2048 of them. A
        // file that merely had its length set would have fewer, because its holes take no blocks.
        EXPECT_GE(static_cast<int64_t>(info.st_blocks) * 512, 1048576);
    }

    // A device that refuses every write as a full disk does: the buffer takes the bytes, the
    // loss shows when the stream closes.
    for (const bool full : {false, true})
    {
        SCOPED_TRACE(full);
        // Every write to /dev/full fails for lack of space; the other round uses an ordinary file
        // as the counterpart.
        const CmFile target(full ? std::string("/dev/full") : m_temp / "kept.bin");
        // Has to be set up before the stream and outlive it, because the message appears only
        // while the stream is being destroyed.
        const NmPlatform::CmDebugOutputCapture capture;
        {
            const auto output = target.OpenOutputFileStream(
                ImFileStream::open_always, NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 0, 0));
            const std::string bytes(1000, 'x');
            EXPECT_EQ(1000u, output->Write(bytes.data(), bytes.size(), Default));
        }
        // The message must be there exactly when the device was full. The stream is closed by
        // leaving the block, so the loss is told in the debug output and not by an exception.
        EXPECT_EQ(full, capture.GetText().find("Failed to flush buffers to file '" + target.GetPath() + "'") !=
                            std::string::npos)
            << capture.GetText();
    }
}

TEST_F(FileStreams, StandardLibraryStreamCarriesOnOnceTheDiskTakesBytesAgain)
{
    const CmFile file(m_temp / "full.bin");
    const std::string& path = file.GetPath();
    auto output = file.OpenOutputFileStream(ImFileStream::open_create_new,
                                            NmFile::SmOutputFileStreamOptions(NmFile::FileStreamStandardLibrary, 0, 0));
    std::string expected;
    // Each accepted piece is also added to expected, so the comparisons with the file show a byte
    // lost, doubled or out of order.
    const auto write = [&](const std::string& bytes)
    {
        EXPECT_EQ(bytes.size(), output->Write(bytes.data(), bytes.size(), Default));
        expected += bytes;
    };

    // A flush that half got through: the written half leaves the buffer, the rest goes next time.
    write(std::string(1000, 'a'));
    CmFileFaults::Inject(EmFileCall::WriteShort, path, 1);
    // The last two arguments let one call pass and fail the one after it. The first call takes 500
    // of the 1000 bytes, and the call for the rest meets the full disk.
    CmFileFaults::Inject(EmFileCall::Write, path, NmPlatform::ErrorDiskFull, 1, 1);
    FileErrorOf([&] { output->Flush(); }, NmFile::FileErrorFlush);
    EXPECT_EQ(500u, ReadBytes(path).size());
    // The buffer still holds the 500 bytes left over; these ten line up behind them. The next
    // flush brings the file to 1010 bytes, with the first half written only once.
    write(std::string(10, 'b'));
    output->Flush();
    EXPECT_EQ(expected, ReadBytes(path));

    // A write larger than the buffer that the disk refuses takes nothing and leaves the position.
    std::string large(300000, 'c');
    // Puts a changing letter at every 997th byte, so that a piece of the block that is missing,
    // repeated or shifted does not look like its neighbours.
    for (size_t i = 0; i < large.size(); i += 997)
        large[i] = static_cast<char>('d' + i % 20);
    // These 100 bytes wait in the buffer when the large write comes. One write call is let through
    // and the next refused.
    write(std::string(100, 'e'));
    CmFileFaults::Inject(EmFileCall::Write, path, NmPlatform::ErrorDiskFull, 1, 1);
    FileErrorOf([&] { output->Write(large.data(), large.size(), Default); }, NmFile::FileErrorWrite);
    // The position is 1110, from 1000, 10 and 100 bytes: the earlier bytes count as written, the
    // refused block not at all.
    EXPECT_EQ(expected.size(), output->GetStreamOffset());
    // The caller may simply repeat the refused write. With the tail the file ends at 301114 bytes.
    write(large);
    write("tail");
    output->Flush();
    EXPECT_EQ(expected, ReadBytes(path));
    EXPECT_EQ(expected.size(), output->GetSize());
}

TEST_F(FileStreams, SystemStreamChunksAndReportsShortWrites)
{
    const CmFile file(m_temp / "c.bin");
    auto output = file.OpenOutputFileStream(ImFileStream::open_create_new, NmFile::SmOutputFileStreamOptions(1, 0, 4));
    // Chunks of 4, 4 and 2: the third call is the one made to come up short.
    CmFileFaults::Inject(EmFileCall::WriteShort, file.GetPath(), 1, 1, 2);
    // The counts are those of the failing chunk, 1 of 2, not of the whole request, of which 9
    // bytes had arrived by then.
    EXPECT_EQ("Wrote 1 bytes to file '" + file.GetPath() + "' which differs from bytes requested (2)",
              FileErrorOf([&] { output->Write("0123456789", 10, Default); }, NmFile::FileErrorWrite));
    // The position stands behind the nine bytes already written, so this repeat starts at 9 and
    // the file ends at 19 bytes. Whoever repeats a failed write here has to seek back first to
    // avoid the duplicate.
    EXPECT_EQ(10u, output->Write("0123456789", 10, Default));
    CmFileFaults::Inject(EmFileCall::Write, file.GetPath(), NmPlatform::ErrorDiskFull);
    EXPECT_EQ("Failed to write to file '" + file.GetPath() +
                  "'! <- WriteFile : There is not enough space on the disk.\r\n",
              FileErrorOf([&] { output->Write("x", 1, Default); }, NmFile::FileErrorWrite));
    output->Flush();
    // The short call put its one byte in place before the error.
    EXPECT_EQ("0123456780123456789", ReadBytes(file.GetPath()));

    auto input = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(1, 0, 8));
    // The request for 20 bytes is split into chunks of 8, 8 and 4. Two reads pass and the third
    // fails.
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorReadFault, 1, 2);
    char buffer[20];
    EXPECT_EQ("Failed to read from file '" + file.GetPath() +
                  "'! <- ReadFile : The system cannot read from the specified device.\r\n",
              FileErrorOf([&] { input->Read(buffer, 20, Default); }, NmFile::FileErrorRead));
    // The two chunks read before the failure stay in the buffer.
    EXPECT_EQ("0123456780123456", std::string(buffer, 16));
}

TEST_F(FileStreams, SystemStreamStartsTheWritebackWithoutChangingTheBytes)
{
    const CmFile file(m_temp / "w.bin");
    // The writeback is due after every 3 bytes, while the pieces make totals of 2, 5, 6 and 10:
    // short of the interval, past it and exactly on a multiple. The hint has no result to check,
    // so the test compares the content only.
    auto output =
        file.OpenOutputFileStream(ImFileStream::open_create_new, NmFile::SmOutputFileStreamOptions(1, 0, 0, 3));
    std::string written;
    for (const char* piece : {"ab", "cde", "f", "ghij"})
    {
        EXPECT_EQ(std::strlen(piece), output->Write(piece, std::strlen(piece), Default));
        written += piece;
    }
    output->Flush();
    EXPECT_EQ(written, ReadBytes(file.GetPath()));
}

TEST_F(FileStreams, OfflineReadsWaitAndRetry)
{
    const CmFile file(m_temp / "offline.bin");
    WriteBytes(file.GetPath(), "remote data");
    char buffer[32] = {};
    // The waits between retries move the clock at once.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);

    // Not offline: a failed read is reported at once.
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorFileOffline);
    // Five retries are allowed, but they apply only to a file marked offline, which this one is
    // not yet.
    auto direct = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(1, 5, 0));
    FileErrorOf([&] { direct->Read(buffer, sizeof buffer, Default); }, NmFile::FileErrorRead);

    CmFileFaults::SetOffline(file.GetPath(), true);
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorFileOffline, 2);
    auto input = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(1, 5, 0));
    auto start = Now();
    EXPECT_EQ(11u, input->Read(buffer, sizeof buffer, Default));
    // Two failures cost two waits of 500 ms, and the third attempt delivers all eleven bytes.
    EXPECT_EQ(1000, MillisecondsSince(start));
    EXPECT_EQ("remote data", std::string(buffer, 11));

    // More failures than retries: two waits, then the read error; the third failure was the last.
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorFileOffline, 4);
    input->Seek(0, 0);
    start = Now();
    // Two retries mean three attempts at most, with a wait between one and the next.
    auto patient = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(1, 2, 0));
    EXPECT_NE(std::string::npos,
              FileErrorOf([&] { patient->Read(buffer, sizeof buffer, Default); }, NmFile::FileErrorRead)
                  .find("The file is not available because it is offline."));
    EXPECT_EQ(1000, MillisecondsSince(start));
    // Four failures were prepared and three attempts used them, so one is left. A further attempt
    // would have taken it.
    EXPECT_EQ(1u, CmFileFaults::Pending(EmFileCall::Read, file.GetPath()));
}

TEST_F(FileStreams, SystemStreamReadsAtAnOffsetInChunksAndRetriesOfflineFiles)
{
    const CmFile file(m_temp / "offline-at.bin");
    WriteBytes(file.GetPath(), "remote data at an offset");
    char buffer[32] = {};
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    CmFileFaults::SetOffline(file.GetPath(), true);
    // Chunks of 4 bytes; the second chunk fails once, and the wait resumes at its offset.
    CmFileFaults::Inject(EmFileCall::Read, file.GetPath(), NmPlatform::ErrorFileOffline, 1, 1);
    auto input = file.OpenInputFileStream(NmFile::SmInputFileStreamOptions(NmFile::FileStreamSystem, 3, 4));
    const auto start = Now();
    // The chunks start at 7, 11, 15 and 19, and the last has 2 bytes. The one at 11 is read again
    // after a single wait of 500 ms; the bytes before it are kept.
    EXPECT_EQ(14u, input->ReadAt(7, buffer, 14));
    EXPECT_EQ(500, MillisecondsSince(start));
    EXPECT_EQ("data at an off", std::string(buffer, 14));
    EXPECT_EQ(0u, input->GetStreamOffset());
}

TEST_F(FileStreams, SystemStreamWithItsSizeFixedAnswersTheLengthAtOpening)
{
    struct SmCase
    {
        const char* name;
        uint32_t access;
        bool fixed;
        uint64_t size; // after the file grew from 4 to 10 bytes
    };
    const SmCase cases[] = {
        {"read", ImFileStream::access_read, false, 10},
        {"read, fixed", ImFileStream::access_read, true, 4},
        // A stream that may write changes the length itself: it always asks.
        {"read and write, fixed", ImFileStream::access_read_write, true, 10},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const CmFile file(m_temp / "fixed.bin");
        // Sets the file back to four bytes, since the round before left it at ten.
        WriteBytes(file.GetPath(), "abcd");
        NmFile::SmFileStreamOptions options(NmFile::FileStreamSystem, test.access, 0, 0, 0, 0);
        options.m_sizeFixedAtOpen = test.fixed;
        auto stream = file.OpenFileStream(ImFileStream::open_existing, options);
        // The temporary stream closes at the end of the statement, so the added bytes are in the
        // file before the size is asked for.
        std::ofstream(file.GetPath(), std::ios::binary | std::ios::app) << "efghij";
        EXPECT_EQ(test.size, stream->GetSize());
        char buffer[16] = {};
        // The fixed size is the stream's answer only: the bytes read are the file's.
        EXPECT_EQ(10u, stream->ReadAt(0, buffer, sizeof buffer));
    }
    // The input opener hands the option on.
    const CmFile file(m_temp / "fixed.bin");
    NmFile::SmInputFileStreamOptions input(NmFile::FileStreamSystem, 0, 0);
    input.m_sizeFixedAtOpen = true;
    auto stream = file.OpenInputFileStream(input);
    // The last round left ten bytes, which is the length at this opening. The fixed answer stays
    // 10 when the file is rewritten with two bytes, just as it did not follow the growth above.
    WriteBytes(file.GetPath(), "ab");
    EXPECT_EQ(10u, stream->GetSize());
}

TEST_F(FileStreams, WholeFileText)
{
    const std::string path = m_temp / "t.txt";
    WriteBytes(path, std::string("ab\0cd", 5));
    // The text ends at the first zero byte, so the last three of the five bytes are not returned.
    // This makes the function unfit for binary content.
    EXPECT_EQ("ab", CmFile::ReadAllText(path));
    WriteBytes(path, "");
    EXPECT_EQ("", CmFile::ReadAllText(path));
    EXPECT_THROW(CmFile::ReadAllText(m_temp / "missing"), CmFileError);

    // The text replaces the file in one step: a reader that has the old file open keeps the old
    // content, and the file keeps its permissions.
    WriteBytes(path, "old content");
    ::chmod(path.c_str(), 0640);
    // The descriptor stays tied to the file it opened. If the text were written into that file in
    // place, the read below would see the new content.
    const int reader = ::open(path.c_str(), O_RDONLY);
    CmFile::WriteAllText(path, "new");
    EXPECT_EQ("new", ReadBytes(path));
    char old[11] = {};
    EXPECT_EQ(11, ::read(reader, old, sizeof old));
    ::close(reader);
    EXPECT_EQ("old content", std::string(old, 11));
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    // The mask removes the bits for the kind of file and leaves the permissions.
    EXPECT_EQ(0640u, info.st_mode & 07777);

    // A write that fails leaves the old content and no stray file.
    const std::string temporary = m_temp / (".t.txt.new-" + std::to_string(::getpid()));
    CmFileFaults::Inject(EmFileCall::Write, temporary, NmPlatform::ErrorDiskFull);
    try
    {
        CmFile::WriteAllText(path, "lost?");
        ADD_FAILURE();
    }
    catch (const NmError::CmSystemError& error)
    {
        // The message names the temporary file and not the target, since that is where the write
        // failed.
        EXPECT_EQ(0u, error.GetMessage().find("Failed to write to file '" + temporary + "'!"));
    }
    EXPECT_EQ("new", ReadBytes(path));
    EXPECT_EQ(NmFile::FileStatusNone, CmFile::GetStatusOfPath(temporary));

    // A link keeps pointing at its file, which gets the text; a new file is created.
    ::symlink(path.c_str(), (m_temp / "link").c_str());
    // Putting a new file at the link's own name would turn the link into a regular file and leave
    // its target with the old text.
    CmFile::WriteAllText(m_temp / "link", "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(m_temp / "link"));
    EXPECT_EQ("through the link", ReadBytes(path));
    CmFile::WriteAllText(m_temp / "fresh", "fresh");
    EXPECT_EQ("fresh", CmFile::ReadAllText(m_temp / "fresh"));
    // A missing directory and a path that is itself a directory both end in CmSystemError, while a
    // failed ReadAllText throws CmFileError.
    EXPECT_THROW(CmFile::WriteAllText(m_temp / "no/such/dir", "x"), NmError::CmSystemError);
    EXPECT_THROW(CmFile::WriteAllText(m_temp.Path().string(), "x"), NmError::CmSystemError);
    EXPECT_TRUE(std::filesystem::is_directory(m_temp.Path()));
}

// A new file's text never replaces what is at its name, whatever came there and when.
TEST_F(FileStreams, NewFileTextReplacesNothing)
{
    const struct
    {
        const char* label;
        std::function<void(const std::string&)> make; // what is at the name before; null: nothing
    } cases[] = {
        {"nothing", nullptr},
        {"a file", [](const std::string& path) { WriteBytes(path, "other writer"); }},
        {"a dangling link", [](const std::string& path) { ::symlink("nowhere", path.c_str()); }},
        {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = m_temp / c.label;
        if (c.make)
            c.make(path);
        // A name already taken is an ordinary answer, false, not an exception. The dangling link
        // counts as taken too, although a check that follows links would find nothing there.
        EXPECT_EQ(c.make == nullptr, CmFile::WriteNewText(path, "mine"));
        if (!c.make)
            EXPECT_EQ("mine", ReadBytes(path));
        else if (std::string(c.label) == "a file")
            EXPECT_EQ("other writer", ReadBytes(path));
        else if (std::string(c.label) == "a dangling link")
            EXPECT_TRUE(std::filesystem::is_symlink(path));
        else
            EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    // Writers racing for one name: exactly one gets it, with its whole text.
    const std::string contested = m_temp / "contested";
    // Counts the threads that have started. Each one waits until all eight are there, so that
    // their attempts fall close together.
    std::atomic<int> ready{0};
    std::atomic<int> won{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back(
            [&, i]
            {
                for (++ready; ready < 8;)
                    std::this_thread::yield();
                // Each writer has a letter of its own, so a text mixed from two writers could be
                // told from a whole one.
                if (CmFile::WriteNewText(contested, std::string(1000, static_cast<char>('a' + i))))
                    ++won;
            });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(1, won.load());
    const std::string text = ReadBytes(contested);
    EXPECT_EQ(std::string(1000, text.at(0)), text);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
        ++entries;
    // Four names from the table and the contested one make five entries. A temporary file left by
    // a losing writer would raise the count.
    EXPECT_EQ(std::size(cases) + 1, entries) << "no temporary file stays";
    EXPECT_THROW(CmFile::WriteNewText(m_temp / "no/such/dir", "x"), NmError::CmSystemError);
}

TEST_F(FileStreams, OpenWithRetryWaitsForTheFile)
{
    const CmFile file(m_temp / "retry.log");
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    std::ofstream once;
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation);
    auto start = Now();
    // With no retries there is a single attempt. The failure shows in the stream's state, not as
    // an exception, and no time passes.
    NmFile::OpenFileStreamWithRetry(file, once, std::ios_base::app, 0);
    EXPECT_TRUE(once.fail());
    EXPECT_EQ(0, MillisecondsSince(start));

    // Held for three attempts: the fourth, 600 ms after the first, opens.
    std::ofstream stream;
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 3);
    start = Now();
    NmFile::OpenFileStreamWithRetry(file, stream, std::ios_base::app, 5);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(600, MillisecondsSince(start));
    stream << "line";
    stream.close();
    EXPECT_EQ("line", ReadBytes(file.GetPath()));

    // Held longer: six attempts, then the stream stays failed.
    std::ofstream failed;
    CmFileFaults::Inject(EmFileCall::Open, file.GetPath(), NmPlatform::ErrorSharingViolation, 10);
    NmFile::OpenFileStreamWithRetry(file, failed, std::ios_base::app, 5);
    EXPECT_TRUE(failed.fail());
    // The start is still that of the stream before, so 600 ms are its three waits. The five waits
    // between these six attempts add 200 ms each.
    EXPECT_EQ(1600, MillisecondsSince(start));
    // Ten refusals were prepared and six attempts used them up one by one, which leaves four.
    EXPECT_EQ(4u, CmFileFaults::Pending(EmFileCall::Open, file.GetPath()));
}
