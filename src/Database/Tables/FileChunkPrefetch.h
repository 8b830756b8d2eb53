#pragma once

#include "Database/Core/Chunk.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileStreamOptions.h"
#include "Primitives/Thread/Thread.h"

#include <exception>

namespace NmDatabase
{
// Reads one file of a table into a file chunk on a thread of its own, so that the dump reader
// reads the next file while its caller still writes or sends the one before: the two copies of
// every byte then run side by side. Its buffer and the caller's chunk are swapped, never copied.
// Belongs to one owner; its destructor waits for a read still running.
class CmFileChunkPrefetch final : private NmThread::CmThread
{
public:
    CmFileChunkPrefetch() = default;
    ~CmFileChunkPrefetch() override;
    CmFileChunkPrefetch(const CmFileChunkPrefetch&) = delete;
    CmFileChunkPrefetch& operator=(const CmFileChunkPrefetch&) = delete;

    // Begins reading `file` (relative to `tableDirectory`). A read still pending is waited for
    // and dropped first.
    void Start(const NmFile::CmDirectory& tableDirectory, const NmFile::CmFile& file,
               const NmFile::SmInputFileStreamOptions& options);
    // Waits for the read begun last and hands its chunk over in `chunk`, whose old buffer is
    // kept for the next read; a failed read throws its error here.
    void Take(CmChunk& chunk);
    // Waits for a read still running and drops it.
    void Drop();
    bool IsPending() const { return m_pending; }

private:
    bool ThreadFunction(uint64_t argument) override;

    bool m_pending = false;
    NmFile::CmDirectory m_directory;
    NmFile::CmFile m_file;
    NmFile::SmInputFileStreamOptions m_options;
    // Written by the reading thread only between Start and the join.
    CmChunk m_chunk;
    std::exception_ptr m_error;
};
} // namespace NmDatabase
