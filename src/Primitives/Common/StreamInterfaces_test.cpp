#include "Primitives/File/FileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace
{
// Each stream contract reaches ImStreamTypes once; an ambiguous base would not convert.
static_assert(std::is_convertible_v<NmFile::ImFileStream*, NmCommon::ImStreamTypes*>);
static_assert(std::is_convertible_v<NmCommon::ImInputOutputStream*, NmCommon::ImStreamTypes*>);
static_assert(std::is_abstract_v<NmFile::ImFileStream>);
static_assert(std::has_virtual_destructor_v<NmCommon::ImInputStream> &&
              std::has_virtual_destructor_v<NmCommon::ImOutputStream> &&
              std::has_virtual_destructor_v<NmFile::ImSeekableStream>);
static_assert(NmCommon::ImStreamTypes::mode_default == 0 && NmCommon::ImStreamTypes::mode_blocking == 1 &&
              NmCommon::ImStreamTypes::mode_non_blocking == 2);
static_assert(NmFile::ImSeekableStream::seek_begin == 0 && NmFile::ImSeekableStream::seek_current == 1 &&
              NmFile::ImSeekableStream::seek_end == 2);

int g_destroyed = 0;

// A memory file: one position shared by reading and writing, as every file stream keeps it.
class CmMemoryFileStream : public NmFile::ImFileStream
{
public:
    ~CmMemoryFileStream() override { ++g_destroyed; }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t) override
    {
        const uint64_t count = std::min<uint64_t>(size, m_data.size() - std::min<uint64_t>(m_position, m_data.size()));
        std::memcpy(buffer, m_data.data() + m_position, count);
        m_position += count;
        return count;
    }
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t) override
    {
        m_data.resize(std::max<uint64_t>(m_data.size(), m_position + size));
        std::memcpy(m_data.data() + m_position, buffer, size);
        m_position += size;
        return size;
    }
    void Flush() override {}
    uint64_t GetSize() override { return m_data.size(); }
    void Seek(int64_t offset, seek_origin_t origin) override
    {
        const int64_t base = origin == seek_current ? static_cast<int64_t>(m_position)
                             : origin == seek_end   ? static_cast<int64_t>(m_data.size())
                                                    : 0;
        m_position = static_cast<uint64_t>(base + offset);
    }
    uint64_t GetStreamOffset() override { return m_position; }

private:
    std::string m_data;
    uint64_t m_position = 0;
};
} // namespace

TEST(StreamInterfaces, OneObjectServesEveryInterfaceWithOnePosition)
{
    CmMemoryFileStream stream;
    NmCommon::ImOutputStream& output = stream;
    NmCommon::ImInputStream& input = stream;
    NmFile::ImSeekableStream& seekable = static_cast<NmFile::ImInputFileStream&>(stream);

    EXPECT_EQ(output.Write("abcd", 4, NmCommon::ImStreamTypes::mode_default), 4u);
    EXPECT_EQ(seekable.GetStreamOffset(), 4u);
    seekable.Seek(1, NmFile::ImSeekableStream::seek_begin);
    char buffer[10] = {};
    EXPECT_EQ(input.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_non_blocking), 3u);
    EXPECT_STREQ(buffer, "bcd");
    EXPECT_EQ(input.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default), 0u);
    EXPECT_EQ(static_cast<NmFile::ImOutputFileStream&>(stream).GetSize(), 4u);
}

TEST(StreamInterfaces, DestroyingThroughAnyInterfaceReleasesTheWholeObject)
{
    g_destroyed = 0;
    delete static_cast<NmCommon::ImInputStream*>(new CmMemoryFileStream);
    delete static_cast<NmCommon::ImOutputStream*>(new CmMemoryFileStream);
    delete static_cast<NmCommon::ImInputOutputStream*>(new CmMemoryFileStream);
    delete static_cast<NmFile::ImSeekableStream*>(static_cast<NmFile::ImInputFileStream*>(new CmMemoryFileStream));
    std::unique_ptr<NmFile::ImOutputFileStream> owned = std::make_unique<CmMemoryFileStream>();
    owned.reset();
    EXPECT_EQ(g_destroyed, 5);
}
