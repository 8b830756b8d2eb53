/*
 * Turns a sequence of chunks back into files in one directory and a map of properties. The
 * constructor opens the writer, PutNextChunk sorts chunks by their type, and GetProperty answers
 * from the map, also after Close. Two flags steer this under one lock: m_open says whether the
 * directory may still be written or emptied, and m_active, once false, is never set back.
 */
#include "Database/Tables/DumpWriter.h"

#include "Database/Core/Chunk.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/FileChunk.h"
#include "Database/Core/PropertyChunk.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
NmFile::SmOutputFileStreamOptions OutputOptions(const SmServerParameters& settings)
{
    NmFile::SmOutputFileStreamOptions options;
    options.m_writeChunkSize = settings.m_blockStreamSizes[0].m_blockWriteSize;
    return options;
}
} // namespace

CmDumpWriter::CmDumpWriter(const SmServerParameters& settings, const NmFile::CmDirectory& directory)
    : m_settings(settings)
{
    Open(directory);
}

CmDumpWriter::~CmDumpWriter()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = false;
}

void CmDumpWriter::Open(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // The check comes before the assignments, so a refused Open leaves the current directory
        // and properties as they were.
        if (m_open)
            throw CmDumpWriterError(QM_LOCATION, "Dump writer is already open!", 2);
        m_directory = directory;
        m_properties.clear();
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDumpWriterError(QM_LOCATION, "Error opening dump writer!", 3, error);
    }
}

void CmDumpWriter::PutNextChunk(const CmChunk& chunk)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // Both refusals below pass through the catch of this method too. A chunk put after
        // Deactivate therefore empties the directory, while one put after Close finds m_open false
        // and leaves the files alone.
        if (!m_active)
            throw CmDumpWriterError(QM_LOCATION, "Dump writer has been deactivated!", 0);
        if (!m_open)
            throw CmDumpWriterError(QM_LOCATION, "Dump writer has not been opened!", 1);
        if (chunk.GetType() == ChunkTypeFile)
        {
            CmFileChunk::WriteToFile(chunk, m_directory, OutputOptions(m_settings));
        }
        else
        {
            auto [key, value] = CmPropertyChunk::GetKeyAndValue(chunk);
            m_properties[std::move(key)] = std::move(value);
        }
    }
    catch (const NmError::CmError& error)
    {
        // Cleared before the removal, so that the writer refuses further chunks even if the
        // removal itself throws.
        m_active = false;
        // What earlier chunks wrote is incomplete without the rest of the stream.
        if (m_open)
            CmDatabaseStorage::RemoveDirectoryContents(m_directory.GetPath());
        throw CmDumpWriterError(QM_LOCATION, "Error putting next chunk of dump!", 4, error);
    }
}

std::string CmDumpWriter::GetProperty(const std::string& key, const std::string& defaultValue)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_properties.find(key);
    return found != m_properties.end() ? found->second : defaultValue;
}

bool CmDumpWriter::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_open;
}

void CmDumpWriter::Close()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = false;
}

void CmDumpWriter::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_active = false;
}
} // namespace NmDatabase
