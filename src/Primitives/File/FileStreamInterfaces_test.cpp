/*
 * Checks that one file stream object works, and can be destroyed, through several of its
 * interfaces. The parameterised tests run for the standard-library and the system stream. One test
 * writes, seeks and reads through different interfaces of one object; the other drops the last
 * reference through an interface and counts open descriptors to see the file closed.
 */
#include "Primitives/File/File.h"
#include "Primitives/File/FileStream.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

namespace
{
// Each stream contract reaches ImStreamTypes once; an ambiguous base would not convert.
static_assert(std::is_convertible_v<NmFile::ImFileStream*, NmCommon::ImStreamTypes*>);
static_assert(std::is_abstract_v<NmFile::ImFileStream>);
static_assert(std::has_virtual_destructor_v<NmFile::ImSeekableStream>);
// Callers may pass the origin as a plain number, as in Seek(0, 0), so the values must not move.
static_assert(NmFile::ImSeekableStream::seek_begin == 0 && NmFile::ImSeekableStream::seek_current == 1 &&
              NmFile::ImSeekableStream::seek_end == 2);

using NmFile::ImFileStream;

NmFile::SmFileStreamOptions ReadWrite(uint32_t implementation)
{
    NmFile::SmFileStreamOptions options;
    options.m_implementation = implementation;
    options.m_access = ImFileStream::access_read_write;
    return options;
}

size_t OpenDescriptors()
{
    size_t count = 0;
    // The iteration's own descriptor is counted too, in each call alike, so differences between
    // two counts stay exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class FileStreamInterfaces : public testing::TestWithParam<uint32_t>
{
protected:
    // The CmFile is a temporary that is gone on return; the stream keeps its own copy of the path.
    NmCountedPtr::CmCountedPtrTSFast<ImFileStream> Open(ImFileStream::open_mode_t mode)
    {
        return NmFile::CmFile(m_temp / "stream.bin").OpenFileStream(mode, ReadWrite(GetParam()));
    }

    NmTestSupport::CmTempDirectory m_temp;
};
} // namespace

INSTANTIATE_TEST_SUITE_P(BothKinds, FileStreamInterfaces,
                         testing::Values(NmFile::FileStreamStandardLibrary, NmFile::FileStreamSystem));

TEST_P(FileStreamInterfaces, OneObjectServesEveryInterfaceWithOnePosition)
{
    auto stream = Open(ImFileStream::open_create_always);
    ASSERT_TRUE(stream);
    NmCommon::ImOutputStream& output = *stream;
    NmCommon::ImInputStream& input = *stream;
    NmFile::ImSeekableStream& seekable = static_cast<NmFile::ImInputFileStream&>(*stream);

    EXPECT_EQ(4u, output.Write("abcd", 4, NmCommon::ImStreamTypes::mode_default));
    output.Flush();
    EXPECT_EQ(4u, seekable.GetStreamOffset());
    // The write left the shared position at 4. From 1 on there are three bytes left, and the
    // zeroed buffer ends them as a string.
    seekable.Seek(1, NmFile::ImSeekableStream::seek_begin);
    char buffer[10] = {};
    EXPECT_EQ(3u, input.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_non_blocking));
    EXPECT_STREQ("bcd", buffer);
    EXPECT_EQ(0u, input.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
    EXPECT_EQ(4u, static_cast<NmFile::ImOutputFileStream&>(*stream).GetSize());
}

// The last reference, held as one of the interfaces, deletes the object through that
// interface: the file is closed whichever it is.
template <class Face> void ReleaseAs(NmCountedPtr::CmCountedPtrTSFast<ImFileStream> stream, size_t open)
{
    // Takes a second reference, so that releasing the first leaves the file open and the next
    // release is the last.
    NmCountedPtr::CmCountedPtrTSFast<Face> face(stream);
    stream.Release();
    EXPECT_EQ(open + 1, OpenDescriptors());
    face.Release();
    EXPECT_EQ(open, OpenDescriptors());
}

TEST_P(FileStreamInterfaces, DestroyingThroughAnyInterfaceReleasesTheWholeObject)
{
    // Creates the file and closes it again: the later openings need it to exist, and the baseline
    // must not include a stream.
    Open(ImFileStream::open_create_always).Release();
    const size_t before = OpenDescriptors();
    ReleaseAs<NmCommon::ImInputStream>(Open(ImFileStream::open_existing), before);
    ReleaseAs<NmCommon::ImOutputStream>(Open(ImFileStream::open_existing), before);
    ReleaseAs<NmCommon::ImInputOutputStream>(Open(ImFileStream::open_existing), before);
    ReleaseAs<NmFile::ImInputFileStream>(Open(ImFileStream::open_existing), before);
    ReleaseAs<NmFile::ImOutputFileStream>(Open(ImFileStream::open_existing), before);
}
