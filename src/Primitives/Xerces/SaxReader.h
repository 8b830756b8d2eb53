#pragma once

#include "Primitives/Xerces/SaxReaderCallback.h"

#include <string>

namespace NmFile
{
class CmFile;
}

namespace NmXerces
{
// Streams a document to `callback` without building it: the text when it is not empty, else
// the file at `file`'s path. Document type declarations are refused. Failures: NmError::CmError
// (a parse error names line and column; the callback's own NmError::CmError passes unchanged),
// NmFile::CmFileError code 14 for anything else. Each call has its own reader, so several
// threads may read at once.
void ReadFileOrString(const NmFile::CmFile& file, const std::string& text, CmSaxEventCallback* callback);

// ReadFileOrString with an empty text.
void ReadFile(const NmFile::CmFile& file, CmSaxEventCallback* callback);
} // namespace NmXerces
