#pragma once

#include "Primitives/File/FileStream.h"
#include "Primitives/File/FileStreamOptions.h"

#include <string>
#include <utility>

namespace NmFile
{
// What each stream implementation is built from: the file, how it is opened and the options, as
// the file's openers hand them on. An opener builds the stream, then opens it.
class CmFileStreamBase : public ImFileStream
{
public:
    ~CmFileStreamBase() override = default;

    // Opens once. Failure: CmFileError; the stream stays closed.
    virtual void Open() = 0;

protected:
    CmFileStreamBase(std::string path, open_mode_t openMode, const SmFileStreamOptions& options)
        : m_path(std::move(path))
        , m_openMode(openMode)
        , m_options(options)
    {
    }

    const std::string m_path;
    const open_mode_t m_openMode;
    const SmFileStreamOptions m_options;
};
} // namespace NmFile
