#pragma once

#include "Database/Records/ServerParameters.h"

#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"

#include <map>
#include <string>

namespace NmDatabase
{
class CmChunk;

// Rebuilds a table directory from a stream of chunks: file chunks become files below the target
// directory (a name leading out of it is refused), property chunks are kept for the table to
// read after the last chunk. Every operation holds the writer's own lock. Failures are
// CmDumpWriterError; a failed PutNextChunk deactivates the writer and, while it is open, empties
// the target directory, so a broken stream never leaves a partial table behind.
class CmDumpWriter
{
public:
    CmDumpWriter(const SmServerParameters& settings, const NmFile::CmDirectory& directory);
    CmDumpWriter(const CmDumpWriter&) = delete;
    CmDumpWriter& operator=(const CmDumpWriter&) = delete;
    ~CmDumpWriter();

    // Code 3 around the cause (code 2 when already open).
    void Open(const NmFile::CmDirectory& directory);
    // Code 4 around the cause (code 0 deactivated, 1 not open).
    void PutNextChunk(const CmChunk& chunk);
    // The last value received under `key`, or `defaultValue`.
    std::string GetProperty(const std::string& key, const std::string& defaultValue);
    bool IsOpen();
    void Close();
    void Deactivate();

private:
    bool m_open = false;
    bool m_active = true;
    NmFile::CmDirectory m_directory;
    std::map<std::string, std::string> m_properties;
    NmThread::CmCriticalSection m_lock{"RuvevOv::DumpWriter"};
    SmServerParameters m_settings;
};
} // namespace NmDatabase
