/*
 * Answers sequential reads, positioned reads and seeks from a byte string held in memory. Read
 * goes through ReadAt and then moves m_position by what it got, while ReadAt and BytesAt leave the
 * position alone.
 */
#include "Database/ColumnStore/IndexFileImage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace NmDatabase
{
CmIndexFileImage::CmIndexFileImage(std::string bytes, std::string path)
    : CmIndexFileImage(std::make_shared<const std::string>(std::move(bytes)), std::move(path))
{
}

CmIndexFileImage::CmIndexFileImage(std::shared_ptr<const std::string> bytes, std::string path)
    : m_bytes(std::move(bytes))
    , m_path(std::move(path))
{
}

uint64_t CmIndexFileImage::Read(void* buffer, uint64_t size, stream_mode_t)
{
    const uint64_t done = ReadAt(m_position, buffer, size);
    m_position += done;
    return done;
}

uint64_t CmIndexFileImage::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    // Seek accepts positions past the end; returning here keeps the subtraction below from
    // wrapping around for them.
    if (offset >= m_bytes->size())
        return 0;
    const uint64_t done = std::min<uint64_t>(size, m_bytes->size() - offset);
    std::memcpy(buffer, m_bytes->data() + offset, done);
    return done;
}

const char* CmIndexFileImage::BytesAt(uint64_t offset, uint64_t size) const
{
    // The size is compared with what remains after the offset, since offset + size could wrap
    // around. An empty range exactly at the end still gets a pointer.
    if (offset > m_bytes->size() || size > m_bytes->size() - offset)
        return nullptr;
    return m_bytes->data() + offset;
}

void CmIndexFileImage::Seek(int64_t offset, seek_origin_t origin)
{
    const int64_t base = origin == seek_current ? static_cast<int64_t>(m_position)
                         : origin == seek_end   ? static_cast<int64_t>(m_bytes->size())
                                                : 0;
    if (base + offset < 0)
        throw NmFile::CmFileError(QM_LOCATION, "Failed to seek file position in '" + m_path + "'!",
                                  NmFile::FileErrorSeek);
    m_position = static_cast<uint64_t>(base + offset);
}
} // namespace NmDatabase
