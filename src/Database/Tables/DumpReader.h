#pragma once

#include "Database/Records/ServerParameters.h"
#include "Database/Tables/FileChunkPrefetch.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace NmDatabase
{
class CmChunk;

// Hands out a table directory as a stream of chunks: one file chunk for every file below the
// directory, in the order of the recursive listing taken at Open, then one property chunk per
// property in key order, then the end. Every operation holds the reader's own lock. Failures
// are CmDumpReaderError; a failed GetNextChunk deactivates the reader for good. While the caller
// handles one file chunk the next file is already being read, into a second buffer.
class CmDumpReader
{
public:
    using properties_t = std::map<std::string, std::string>;

    // Opens at once on `directory` with the one property (key, value).
    CmDumpReader(const SmServerParameters& settings, const NmFile::CmDirectory& directory, const std::string& key,
                 const std::string& value);
    CmDumpReader(const CmDumpReader&) = delete;
    CmDumpReader& operator=(const CmDumpReader&) = delete;
    ~CmDumpReader();

    // Lists the directory afresh. Code 3 around the cause (code 2 when already open).
    void Open(const NmFile::CmDirectory& directory, const properties_t& properties);
    // False at the end of the stream. Code 4 around the cause (code 0 deactivated, 1 not open).
    bool GetNextChunk(CmChunk& chunk);
    uint64_t GetNumberOfChunks();
    void Close();
    void Deactivate();

private:
    bool m_open = false;
    bool m_active = true;
    NmFile::CmDirectory m_directory;
    std::list<NmFile::CmFile> m_files;
    std::list<NmFile::CmFile>::const_iterator m_nextFile;
    properties_t m_properties;
    properties_t::const_iterator m_nextProperty;
    NmThread::CmCriticalSection m_lock{"RuvevOv::DumpReader"};
    SmServerParameters m_settings;
    CmFileChunkPrefetch m_prefetch;
};
} // namespace NmDatabase
