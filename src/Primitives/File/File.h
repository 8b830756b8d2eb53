#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/File/FileStream.h"
#include "Primitives/File/FileStreamOptions.h"
#include "Primitives/File/posix/FileOS.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

namespace NmFile
{
// What exists at a file's path.
enum FileStatus : uint32_t
{
    FileStatusNone = 0,      // nothing (the path cannot be examined)
    FileStatusFile = 1,      // something that is not a directory
    FileStatusDirectory = 2, // a directory
};

// One file named by its UTF-8 path: a value that holds the path and nothing else. Every
// operation goes to the file system when called and opens nothing between calls; none changes
// the path (a moved file is named by a new object). Paths compare without regard to letter case.
// Objects may be used on several threads; one object must not be assigned while another thread
// reads it. Failures throw CmFileError with the operation's code and the cause as inner error.
class CmFile : public CmFileOS
{
public:
    CmFile() = default;
    explicit CmFile(std::string path);
    // relativePath alone when directoryPath is empty and the other way round; no separator is
    // added when directoryPath ends in one; nothing else is normalised.
    CmFile(const std::string& directoryPath, const std::string& relativePath);
    CmFile(const CmFile&) = default;
    CmFile& operator=(const CmFile&) = default;
    ~CmFile() override;

    std::string GetPath() const { return m_path; }
    // The text after the last separator; empty when the path ends in one.
    std::string GetName() const;
    // The text before the last separator; "/" for "/name"; empty without a separator.
    std::string GetDirectoryPath() const;
    // The text after the last "." anywhere in the path (not only in the name).
    std::string GetExtension() const;
    std::string GetNameWithoutExtension() const;

    bool operator==(const CmFile& other) const;
    bool operator!=(const CmFile& other) const { return !(*this == other); }
    bool operator<(const CmFile& other) const;

    // Never throw. A link reports what it points to; a dangling link exists as a file.
    uint32_t GetStatus() const;
    static uint32_t GetStatusOfPath(const std::string& path);

    uint64_t GetSize() const;
    static uint64_t GetSizeOfFile(const std::string& path);
    // The last-write time in UTC, to the millisecond (the part below is dropped).
    NmTimeStamp::CmTimeStamp GetTimeStamp() const;

    // Sets the last-access and last-write times to now, creating an empty file when none exists.
    void Touch() const;
    // Sets the length, growing only when the volume has more room than the growth (the growth is
    // reserved where the file system can); with overwritePasses the bytes cut off are overwritten
    // first.
    void Truncate(uint64_t newSize, int32_t overwritePasses) const;
    // Overwrites the file from `offset` to its end with `passes` passes of a cycle of seven
    // patterns, each pass written through to the disk. The length stays.
    void Overwrite(uint64_t offset, int32_t passes) const;
    // Deletes the file (a link itself, never what it points to), overwriting it first when asked.
    void Delete(int32_t overwritePasses) const;
    // Moves or renames the file; an existing target is never replaced.
    void Move(const CmFile& target) const;

    // Grants (allow) or denies the chosen rights on the file to the local users group, which is
    // the file's own group here: its group permission bits.
    void ModifyAccessRights(bool allow, bool read, bool write, bool execute) const;

    // Streams over the file, by the options' implementation number; an unknown number gives an
    // empty pointer and opens nothing. Errors of the opening pass on unchanged.
    NmCountedPtr::CmCountedPtrTSFast<ImFileStream> OpenFileStream(ImFileStream::open_mode_t openMode,
                                                                  const SmFileStreamOptions& options) const;
    NmCountedPtr::CmCountedPtrTSFast<ImInputFileStream> OpenInputFileStream(
        const SmInputFileStreamOptions& options = SmInputFileStreamOptions()) const;
    NmCountedPtr::CmCountedPtrTSFast<ImOutputFileStream> OpenOutputFileStream(
        ImFileStream::open_mode_t openMode,
        const SmOutputFileStreamOptions& options = SmOutputFileStreamOptions()) const;

    // The file's text up to its first zero byte.
    static std::string ReadAllText(const std::string& path);
    // Replaces the file's content with `text`. The text goes to a new file beside it that then
    // takes the file's place in one step, so a crash leaves the old content or the new, never a
    // part; the file keeps its permissions, and a link keeps pointing where it did. Failure:
    // NmError::CmSystemError with the cause's message; the old content stays.
    static void WriteAllText(const std::string& path, const std::string& text);
    // Creates the file with `text`, never replacing anything: the text goes to a new file beside
    // it, which then takes the name in one step that fails when the name is taken. So a file,
    // link or directory that another writer puts there at any moment is left as it is, and the
    // result is false; no part of a text is ever seen under the name. Other failures:
    // NmError::CmSystemError with the cause's message.
    static bool WriteNewText(const std::string& path, const std::string& text);
};
} // namespace NmFile
