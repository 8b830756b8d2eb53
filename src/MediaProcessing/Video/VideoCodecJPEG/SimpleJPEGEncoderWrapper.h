#pragma once

#include "MediaProcessing/Video/GenericVideo/SimpleJPEGEncoder.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericVideoStreamDataPacket;
}

namespace NmMediaProcessing
{
class CmImage;

// The JPEG encoding of the processing chain's JPEG element: an image, normalised unless its
// picture format is kept, into JPEG bytes or into a JPEG video stream packet. One thread at a time.
class CmSimpleJPEGEncoderWrapper
{
public:
    using byte_data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericByteData>;

    CmSimpleJPEGEncoderWrapper();
    virtual ~CmSimpleJPEGEncoderWrapper();
    CmSimpleJPEGEncoderWrapper(const CmSimpleJPEGEncoderWrapper&) = delete;
    CmSimpleJPEGEncoderWrapper& operator=(const CmSimpleJPEGEncoderWrapper&) = delete;

    // Unless `keepPictureFormat`, the image is made progressive (deinterlaced unless the aspect
    // is written) and upright in place first. The bytes live until the next call.
    bool DoEncodeImage(uint64_t quality, bool keepPictureFormat, bool writeAspect, CmImage& image, uint8_t*& data,
                       uint64_t& size);
    // A packet of codec 1, sequence number 0, key frame, both times the image's; with
    // `keepPictureFormat` its flags describe the image's interlacing and orientation. Failures to
    // build the packet clear `output` and throw CmMediaProcessingError.
    bool DoEncode(const CmImage& image, byte_data_ptr_t& output, uint64_t quality, bool keepPictureFormat,
                  bool writeAspect);

private:
    static bool DescribePictureFormat(const CmImage& image, NmGenericByteData::CmGenericVideoStreamDataPacket& packet);

    ImSimpleJPEGEncoder* m_encoder;
};
} // namespace NmMediaProcessing
