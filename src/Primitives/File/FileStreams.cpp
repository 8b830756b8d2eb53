#include "Primitives/File/File.h"

#include "Primitives/File/STLFileStream.h"
#include "Primitives/File/SystemFileStream.h"

#include <memory>
#include <vector>

namespace NmFile
{
namespace
{
// Builds the stream of the chosen implementation and opens it; an unknown one yields nothing.
template <class Interface>
NmCountedPtr::CmCountedPtrTSFast<Interface> OpenStream(const std::string& path, ImFileStream::open_mode_t openMode,
                                                       const SmFileStreamOptions& options)
{
    std::unique_ptr<CmFileStreamBase> stream;
    switch (options.m_implementation)
    {
    case FileStreamStandardLibrary: stream = std::make_unique<CmSTLFileStream>(path, openMode, options); break;
    case FileStreamSystem: stream = std::make_unique<CmSystemFileStream>(path, openMode, options); break;
    default: return NmCountedPtr::CmCountedPtrTSFast<Interface>();
    }
    stream->Open();
    return NmCountedPtr::CmCountedPtrTSFast<Interface>(stream.release());
}

} // namespace

NmCountedPtr::CmCountedPtrTSFast<ImFileStream> CmFile::OpenFileStream(ImFileStream::open_mode_t openMode,
                                                                      const SmFileStreamOptions& options) const
{
    return OpenStream<ImFileStream>(m_path, openMode, options);
}

NmCountedPtr::CmCountedPtrTSFast<ImInputFileStream> CmFile::OpenInputFileStream(
    const SmInputFileStreamOptions& options) const
{
    return OpenStream<ImInputFileStream>(m_path, ImFileStream::open_existing,
                                         {.m_implementation = options.m_implementation,
                                          .m_access = ImFileStream::access_read,
                                          .m_readRetryCount = options.m_readRetryCount,
                                          .m_readChunkSize = options.m_readChunkSize,
                                          .m_sizeFixedAtOpen = options.m_sizeFixedAtOpen});
}

NmCountedPtr::CmCountedPtrTSFast<ImOutputFileStream> CmFile::OpenOutputFileStream(
    ImFileStream::open_mode_t openMode, const SmOutputFileStreamOptions& options) const
{
    return OpenStream<ImOutputFileStream>(m_path, openMode,
                                          {.m_implementation = options.m_implementation,
                                           .m_access = ImFileStream::access_write,
                                           .m_initialSize = options.m_initialSize,
                                           .m_writeChunkSize = options.m_writeChunkSize,
                                           .m_writebackEvery = options.m_writebackEvery});
}

std::string CmFile::ReadAllText(const std::string& path)
{
    auto stream = CmFile(path).OpenInputFileStream();
    const uint64_t size = stream->GetSize();
    std::vector<char> buffer(size + 1, '\0');
    stream->Read(buffer.data(), size, NmCommon::ImStreamTypes::mode_default);
    return std::string(buffer.data());
}

} // namespace NmFile
