#pragma once

#include "Primitives/File/Directory.h"
#include "Toolkits/Storage/StillImage/CodecHelper.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// Chooses the codec helper of a still-image export by its codec name, ignoring case: "JPEG" or
// "bitmap". Any other name: CmInvalidArgumentError<1> naming "/toolkit/config/codec_name".
class CmCodecHelperFactory
{
public:
    std::unique_ptr<ImCodecHelper> CreateCodecHelper(const std::string& codecName, const NmFile::CmDirectory& directory,
                                                     const std::string& timeZone) const;
};
} // namespace NmToolkit
