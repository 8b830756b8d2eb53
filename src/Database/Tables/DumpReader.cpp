#include "Database/Tables/DumpReader.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/FileChunk.h"
#include "Database/Core/PropertyChunk.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
// Block files are the bulk of a table: their read size limits each system call here too.
NmFile::SmInputFileStreamOptions InputOptions(const SmServerParameters& settings)
{
    NmFile::SmInputFileStreamOptions options;
    options.m_readChunkSize = settings.m_blockStreamSizes[0].m_blockReadSize;
    return options;
}
} // namespace

CmDumpReader::CmDumpReader(const SmServerParameters& settings, const NmFile::CmDirectory& directory,
                           const std::string& key, const std::string& value)
    : m_settings(settings)
{
    Open(directory, properties_t{{key, value}});
}

CmDumpReader::~CmDumpReader()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = false;
    m_prefetch.Drop();
}

void CmDumpReader::Open(const NmFile::CmDirectory& directory, const properties_t& properties)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (m_open)
            throw CmDumpReaderError(QM_LOCATION, "Dump reader is already open!", 2);
        m_directory = directory;
        m_properties = properties;
        m_directory.ListFilesRecursive(m_directory, m_files, true);
        m_prefetch.Drop();
        m_nextFile = m_files.begin();
        m_nextProperty = m_properties.begin();
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDumpReaderError(QM_LOCATION, "Error opening dump reader!", 3, error);
    }
}

bool CmDumpReader::GetNextChunk(CmChunk& chunk)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (!m_active)
            throw CmDumpReaderError(QM_LOCATION, "Dump reader has been deactiavted!", 0);
        if (!m_open)
            throw CmDumpReaderError(QM_LOCATION, "Dump reader has not been opened!", 1);
        if (m_nextFile != m_files.end())
        {
            if (!m_prefetch.IsPending())
                m_prefetch.Start(m_directory, *m_nextFile, InputOptions(m_settings));
            m_prefetch.Take(chunk);
            if (++m_nextFile != m_files.end())
                m_prefetch.Start(m_directory, *m_nextFile, InputOptions(m_settings));
            return true;
        }
        if (m_nextProperty != m_properties.end())
        {
            CmPropertyChunk::SetKeyAndValue(chunk, m_nextProperty->first, m_nextProperty->second);
            ++m_nextProperty;
            return true;
        }
        return false;
    }
    catch (const NmError::CmError& error)
    {
        m_active = false;
        m_prefetch.Drop();
        throw CmDumpReaderError(QM_LOCATION, "Error getting next chunk of dump!", 4, error);
    }
}

uint64_t CmDumpReader::GetNumberOfChunks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_files.size() + m_properties.size();
}

void CmDumpReader::Close()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = false;
    m_prefetch.Drop();
}

void CmDumpReader::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_active = false;
    m_prefetch.Drop();
}
} // namespace NmDatabase
