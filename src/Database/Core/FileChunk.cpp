/*
 * Packs a file with its relative name into one chunk, and unpacks such a chunk below a table
 * directory. Both directions share one layout: two 4-byte words, type and name length, then the
 * name and the content. Writing first checks the type, the lengths and the name, and touches the
 * disk only after that; missing folders are then made with retries.
 */
#include "Database/Core/FileChunk.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/PathText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace NmDatabase
{
namespace
{
constexpr int32_t DirectoryAttempts = 5;
constexpr uint32_t DirectoryRetryMilliseconds = 200;

// Makes at most five attempts with 200 milliseconds between them, so a lasting failure surfaces
// after four pauses, about 800 milliseconds, as the last attempt's error.
void MakeDirectoryWithRetry(const std::string& path)
{
    const NmFile::CmDirectory directory(path);
    for (int32_t attempt = 1;; ++attempt)
    {
        // Asked again in each round: if another writer has made the folder in the meantime, the
        // work is done and Make is not called.
        if (directory.GetStatus() == NmFile::DirectoryStatusDirectory)
            return;
        try
        {
            directory.Make(true);
            return;
        }
        catch (const NmFile::CmFileError&)
        {
            // Another writer may be making the same folder, or the volume may be busy.
            if (attempt == DirectoryAttempts)
                throw;
        }
        NmPlatform::CmClock::Sleep(DirectoryRetryMilliseconds);
    }
}
} // namespace

void CmFileChunk::ReadFromFile(CmChunk& chunk, const NmFile::CmDirectory& tableDirectory,
                               const NmFile::CmFile& relativeFile, const NmFile::SmInputFileStreamOptions& options)
{
    const NmFile::CmFile file = tableDirectory + relativeFile;
    const std::string name = relativeFile.GetPath();
    const uint64_t fileSize = file.GetSize();
    const uint64_t nameLength = name.size();
    // The size is taken once and fixes the layout: a 7-byte name and 100 bytes of content need 8 +
    // 7 + 100 = 115 bytes. Bytes added to the file afterwards are not read.
    chunk.ReplaceBuffer(8 + nameLength + fileSize);
    uint8_t* body = chunk.GetBuffer();
    WriteChunkWord(body, ChunkTypeFile);
    WriteChunkWord(body + 4, static_cast<uint32_t>(nameLength));
    std::memcpy(body + 8, name.data(), nameLength);
    const auto stream = file.OpenInputFileStream(options);
    // An empty file skips the read and gives a chunk that ends with the name.
    const uint64_t read =
        fileSize > 0 ? stream->Read(body + 8 + nameLength, fileSize, NmCommon::ImStreamTypes::mode_default) : 0;
    if (read < fileSize)
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error reading file into chunk. Reading from file '" + file.GetPath() + "'!",
                                  NmFile::FileErrorRead);
}

bool CmFileChunk::IsSafeRelativeName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    if (NmFile::NmPathText::IsSeparator(name.front()))
        return false;
    // Refuses a drive prefix such as "C:x", which has no leading separator. The cast is needed
    // because isalpha is undefined for negative char values.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    size_t begin = 0;
    while (true)
    {
        size_t end = begin;
        while (end < name.size() && !NmFile::NmPathText::IsSeparator(name[end]))
            ++end;
        const std::string_view component(name.data() + begin, end - begin);
        // Each component is judged by itself: "a/../b" fails at its second one, while "a..b" is an
        // ordinary name. A trailing separator, as in "a/", leaves an empty last component and
        // fails too.
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == name.size())
            return true;
        begin = end + 1;
    }
}

void CmFileChunk::WriteToFile(const CmChunk& chunk, const NmFile::CmDirectory& tableDirectory,
                              const NmFile::SmOutputFileStreamOptions& options)
{
    const uint64_t length = chunk.GetSize();
    const uint8_t* body = chunk.GetBuffer();
    // The length test comes first because reading the type word needs four bytes.
    if (length < 4 || ReadChunkWord(body) != ChunkTypeFile)
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error writing chunk to file. The given chunk is not a valid file chunk!",
                                  NmFile::FileErrorWrite);
    // Kept in 64 bits so that adding 8 to a length near 4294967295 cannot wrap round and pass the
    // bounds check.
    const uint64_t nameLength = length >= 8 ? ReadChunkWord(body + 4) : 0;
    std::string name;
    if (length >= 8 && 8 + nameLength <= length)
        name.assign(reinterpret_cast<const char*>(body + 8), nameLength);
    // The name comes from a client: it must not lead out of the table directory.
    if (length < 8 || 8 + nameLength > length || !IsSafeRelativeName(name))
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error writing chunk to file. The given chunk does not contain a valid file name!",
                                  NmFile::FileErrorWrite);
    // Dumps name their files with either separator; on this system only "/" separates.
    std::replace(name.begin(), name.end(), '\\', NmFile::NmPathText::Separator);
    const NmFile::CmFile file(tableDirectory.GetPath(), name);
    MakeDirectoryWithRetry(file.GetDirectoryPath());
    const auto stream = file.OpenOutputFileStream(NmFile::ImFileStream::open_create_always, options);
    // Cannot underflow, since 8 + nameLength was checked against length. At 0 the file is still
    // created, but empty.
    const uint64_t contentLength = length - 8 - nameLength;
    if (contentLength > 0)
        stream->Write(body + 8 + nameLength, contentLength, NmCommon::ImStreamTypes::mode_default);
}
} // namespace NmDatabase
