#pragma once

#include "Toolkits/Storage/StillImage/CodecHelper.h"
#include "Toolkits/Storage/StillImage/StillImageFiles.h"

namespace NmToolkit
{
class ImMediaData;

// JPEG files (".jpg"): frames recorded as JPEG pass undecoded, the others are encoded by the
// chain; a file holds the media body of one item, or of the one item of a media data vector.
class CmJPEGHelper : public ImCodecHelper
{
public:
    CmJPEGHelper(NmFile::CmDirectory directory, std::string timeZone);

    uint64_t GetSizeOfEncodedData(const ImData* item) override;
    void OutputDataToFile(const ImData* item) override;
    void RemoveOutputDirectory() override;
    std::string CreateSourceToolkitConfiguration(const std::string& trackToolkit, bool removableMasksLifted) override;

private:
    CmStillImageFiles m_files;
};
} // namespace NmToolkit
