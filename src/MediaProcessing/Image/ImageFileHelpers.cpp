#include "MediaProcessing/Image/ImageFileHelpers.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageFlip.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/OpenFileStreamWithRetry.h"

#include <cstdint>
#include <fstream>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t kHeadersSize = 14 + 40;

void Put16(uint8_t*& at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at += 2;
}

void Put32(uint8_t*& at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    at += 4;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}
} // namespace

void CmImageFileHelpers::SaveAsWindowsBitmap(const std::string& path, const CmImage& image)
{
    // The file holds the bottom row first; rows of blue-green-red padded to four bytes.
    CmImage pixels;
    CmImageFlipVertically().Execute(image, pixels);
    CmImageColorFormatConvert(BGR24, 4).Execute(pixels);
    CmImageBufferHelpers::SetPaddingBytes(0, pixels.Allocator());
    const ImImageMemoryAllocation::CmPlane& plane = pixels.Allocator().GetPlane(0);
    // At most 32767 rows of 98304 bytes: the sizes fit the 32-bit fields.
    const uint32_t dataSize = static_cast<uint32_t>(plane.GetSizeInBytes());

    uint8_t headers[kHeadersSize];
    uint8_t* at = headers;
    Put16(at, 0x4D42); // "BM"
    Put32(at, dataSize + kHeadersSize);
    Put16(at, 0);
    Put16(at, 0);
    Put32(at, kHeadersSize);
    Put32(at, 40);
    Put32(at, static_cast<uint32_t>(plane.GetWidth()));
    Put32(at, static_cast<uint32_t>(plane.GetHeight())); // positive: rows bottom-up
    Put16(at, 1);
    Put16(at, static_cast<uint16_t>(plane.GetPixelStride() * 8));
    Put32(at, 0); // uncompressed
    Put32(at, dataSize);
    for (int i = 0; i < 4; ++i)
        Put32(at, 0); // resolutions and colour counts

    std::ofstream stream;
    NmFile::OpenFileStreamWithRetry(NmFile::CmFile(path), stream, std::ios_base::out | std::ios_base::binary, 0);
    if (!stream.is_open())
        throw NmFile::CmFileError(QM_LOCATION, "Cannot open bitmap file " + Quoted(path) + " for writing",
                                  NmFile::FileErrorTruncate);
    stream.write(reinterpret_cast<const char*>(headers), 14);
    stream.write(reinterpret_cast<const char*>(headers + 14), 40);
    stream.write(reinterpret_cast<const char*>(plane.GetData()), static_cast<std::streamsize>(dataSize));
    // What the stream still buffers goes out here, so that a failure to write it is reported too.
    stream.flush();
    if (!stream)
        throw NmFile::CmFileError(QM_LOCATION, "Cannot write data to bitmap file " + Quoted(path),
                                  NmFile::FileErrorWrite);
}
} // namespace NmMediaProcessing
