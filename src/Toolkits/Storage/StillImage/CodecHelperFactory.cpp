/*
 * Turns a codec name into the helper that sizes and writes the pictures of an export. A name that
 * matches neither codec ends in an exception, so callers need no check for a null helper.
 */
#include "Toolkits/Storage/StillImage/CodecHelperFactory.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/StillImage/BMPHelper.h"
#include "Toolkits/Storage/StillImage/JPEGHelper.h"

#include <algorithm>
#include <cctype>

namespace NmToolkit
{
namespace
{
bool EqualIgnoringCase(const std::string& text, const std::string& name)
{
    // Given both ends of each text, std::equal also tells lengths apart: "bitmaps" does not match
    // "bitmap". The lambda takes unsigned char because std::tolower is undefined for a negative
    // char.
    return std::equal(text.begin(), text.end(), name.begin(), name.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}
} // namespace

std::unique_ptr<ImCodecHelper> CmCodecHelperFactory::CreateCodecHelper(const std::string& codecName,
                                                                       const NmFile::CmDirectory& directory,
                                                                       const std::string& timeZone) const
{
    if (EqualIgnoringCase(codecName, "JPEG"))
        return std::make_unique<CmJPEGHelper>(directory, timeZone);
    if (EqualIgnoringCase(codecName, "bitmap"))
        return std::make_unique<CmBMPHelper>(directory, timeZone);
    throw CmInvalidArgumentError<1>("/toolkit/config/codec_name", codecName,
                                    "codec_name must be either 'JPEG' or 'bitmap'!");
}
} // namespace NmToolkit
