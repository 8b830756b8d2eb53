#include "Primitives/File/File.h"

#include "Primitives/File/STLFileStream.h"
#include "Primitives/File/SystemFileStream.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace NmFile
{
namespace
{
// Builds the stream of the chosen implementation and opens it; an unknown one yields nothing.
template <class Interface>
NmCountedPtr::CmCountedPtrTSFast<Interface> OpenStream(uint32_t implementation, const std::string& path,
                                                       ImFileStream::open_mode_t openMode,
                                                       ImFileStream::access_t access, uint64_t readRetryCount,
                                                       uint64_t initialSize, uint64_t writeChunkSize,
                                                       uint64_t readChunkSize)
{
    auto open = [&](auto* stream) -> NmCountedPtr::CmCountedPtrTSFast<Interface>
    {
        std::unique_ptr<std::remove_pointer_t<decltype(stream)>> owner(stream);
        owner->Open();
        return NmCountedPtr::CmCountedPtrTSFast<Interface>(owner.release());
    };
    switch (implementation)
    {
    case FileStreamStandardLibrary:
        return open(
            new CmSTLFileStream(path, openMode, access, readRetryCount, initialSize, writeChunkSize, readChunkSize));
    case FileStreamSystem:
        return open(
            new CmSystemFileStream(path, openMode, access, readRetryCount, initialSize, writeChunkSize, readChunkSize));
    default: return NmCountedPtr::CmCountedPtrTSFast<Interface>();
    }
}

} // namespace

NmCountedPtr::CmCountedPtrTSFast<ImFileStream> CmFile::OpenFileStream(ImFileStream::open_mode_t openMode,
                                                                      const SmFileStreamOptions& options) const
{
    return OpenStream<ImFileStream>(options.m_implementation, m_path, openMode, options.m_access,
                                    options.m_readRetryCount, options.m_initialSize, options.m_writeChunkSize,
                                    options.m_readChunkSize);
}

NmCountedPtr::CmCountedPtrTSFast<ImInputFileStream> CmFile::OpenInputFileStream(
    const SmInputFileStreamOptions& options) const
{
    return OpenStream<ImInputFileStream>(options.m_implementation, m_path, ImFileStream::open_existing,
                                         ImFileStream::access_read, options.m_readRetryCount, 0, 0,
                                         options.m_readChunkSize);
}

NmCountedPtr::CmCountedPtrTSFast<ImOutputFileStream> CmFile::OpenOutputFileStream(
    ImFileStream::open_mode_t openMode, const SmOutputFileStreamOptions& options) const
{
    return OpenStream<ImOutputFileStream>(options.m_implementation, m_path, openMode, ImFileStream::access_write, 0,
                                          options.m_initialSize, options.m_writeChunkSize, 0);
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
