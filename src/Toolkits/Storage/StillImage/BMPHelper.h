#pragma once

#include "Toolkits/Storage/StillImage/CodecHelper.h"
#include "Toolkits/Storage/StillImage/StillImageFiles.h"

namespace NmToolkit
{
// Windows bitmap files (".bmp") of the chain's RGB24 images: 54 bytes of headers, then the rows
// bottom-up in blue-green-red order, each padded with zero bytes to a multiple of 4.
class CmBMPHelper : public ImCodecHelper
{
public:
    CmBMPHelper(NmFile::CmDirectory directory, std::string timeZone);

    uint64_t GetSizeOfEncodedData(const ImData* item) override;
    void OutputDataToFile(const ImData* item) override;
    void RemoveOutputDirectory() override;
    std::string CreateSourceToolkitConfiguration(const std::string& trackToolkit, bool removableMasksLifted) override;

private:
    CmStillImageFiles m_files;
};
} // namespace NmToolkit
