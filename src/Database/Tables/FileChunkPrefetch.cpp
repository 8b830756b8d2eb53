/*
 * Runs one file read on a second thread and brings its chunk or its error back to the owner. Start
 * launches the read and Take or Drop joins it; m_pending, used only on the owner's side, tells
 * whether a join is due.
 */
#include "Database/Tables/FileChunkPrefetch.h"

#include "Database/Core/FileChunk.h"

#include <utility>

namespace NmDatabase
{
CmFileChunkPrefetch::~CmFileChunkPrefetch()
{
    Drop();
}

void CmFileChunkPrefetch::Start(const NmFile::CmDirectory& tableDirectory, const NmFile::CmFile& file,
                                const NmFile::SmInputFileStreamOptions& options)
{
    Drop();
    m_directory = tableDirectory;
    m_file = file;
    m_options = options;
    m_error = nullptr;
    // The thread reads these members without a lock, so they must be set before it runs. The flag
    // follows, so a Run that throws leaves nothing to join.
    Run(0);
    m_pending = true;
}

void CmFileChunkPrefetch::Take(CmChunk& chunk)
{
    if (!m_pending)
        return;
    Join();
    m_pending = false;
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    chunk.Swap(m_chunk);
}

void CmFileChunkPrefetch::Drop()
{
    if (!m_pending)
        return;
    Join();
    m_pending = false;
    m_error = nullptr;
}

bool CmFileChunkPrefetch::ThreadFunction(uint64_t)
{
    try
    {
        CmFileChunk::ReadFromFile(m_chunk, m_directory, m_file, m_options);
    }
    catch (...)
    {
        m_error = std::current_exception();
    }
    return true;
}
} // namespace NmDatabase
