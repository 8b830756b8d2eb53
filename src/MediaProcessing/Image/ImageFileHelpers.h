#pragma once

#include "MediaProcessing/Image/Image.h"

#include <string>

namespace NmMediaProcessing
{
// Image files written by the library.
class CmImageFileHelpers
{
public:
    CmImageFileHelpers() = delete;

    // Writes the image as it is stored (its orientation is not applied, its allocated size is
    // written) to `path` as an uncompressed 24-bit Windows bitmap: a 14-byte file header, a
    // 40-byte information header, then the rows bottom-up, blue-green-red, each padded with zero
    // bytes to a multiple of 4; an existing file is replaced. Images the vertical flip or the
    // colour conversion cannot handle fail with their errors before the file is opened; a file
    // that cannot be opened throws NmFile::CmFileError with code 10, a failed write code 15, and
    // the file then stays as far as it was written.
    static void SaveAsWindowsBitmap(const std::string& path, const CmImage& image);
};
} // namespace NmMediaProcessing
