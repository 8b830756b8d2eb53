#pragma once

#include "Primitives/File/InputFileStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// A small index file read whole with one read, handed to the index's parser as the stream it
// would have read piece by piece: the same bytes, sizes and short reads, without a system call
// each. Seeks before the start fail as the file's would. The bytes may be shared with other
// readers of the same image; they never change.
class CmIndexFileImage final : public NmFile::ImInputFileStream
{
public:
    CmIndexFileImage(std::string bytes, std::string path);
    CmIndexFileImage(std::shared_ptr<const std::string> bytes, std::string path);

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override;
    uint64_t GetSize() override { return m_bytes->size(); }
    void Seek(int64_t offset, seek_origin_t origin) override;
    uint64_t GetStreamOffset() override { return m_position; }
    // The bytes [offset, offset + size) where they lie, or nullptr when the image ends first.
    const char* BytesAt(uint64_t offset, uint64_t size) const;

private:
    std::shared_ptr<const std::string> m_bytes;
    std::string m_path;
    uint64_t m_position = 0;
};
} // namespace NmDatabase
