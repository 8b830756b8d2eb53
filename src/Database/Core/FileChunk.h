#pragma once

#include "Database/Core/Chunk.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileStreamOptions.h"

#include <string>

namespace NmDatabase
{
// The file chunk body: type 1, the name's length N, the name relative to the table directory
// (N bytes, no terminator), then the whole file. A file travels in one buffer and is read and
// written with one call each.
class CmFileChunk
{
public:
    // Fills `chunk` with the body of the file `relativeFile` of `tableDirectory`. A file that
    // yields fewer bytes than its size: NmFile::CmFileError code 14 (the chunk then holds the
    // incomplete body). Errors of opening the file pass on.
    static void ReadFromFile(CmChunk& chunk, const NmFile::CmDirectory& tableDirectory,
                             const NmFile::CmFile& relativeFile,
                             const NmFile::SmInputFileStreamOptions& options = NmFile::SmInputFileStreamOptions());

    // Writes the file a file chunk carries below `tableDirectory`, creating missing folders.
    // A body that is no file chunk, or whose name is missing, runs past the body or leads out of
    // the table directory (empty, absolute, a drive prefix, an empty, "." or ".." component, a
    // NUL): NmFile::CmFileError code 15, and nothing is written.
    static void WriteToFile(const CmChunk& chunk, const NmFile::CmDirectory& tableDirectory,
                            const NmFile::SmOutputFileStreamOptions& options = NmFile::SmOutputFileStreamOptions());

    // Whether a name from a chunk stays inside the folder it is joined to.
    static bool IsSafeRelativeName(const std::string& name);
};
} // namespace NmDatabase
