/*
 * Encodes an image to JPEG and, on request, wraps the bytes in a video stream packet. DoEncode
 * works on a copy of the picture, passes it through DoEncodeImage, which normalises and encodes
 * it, and copies the result into a new packet. Where the picture format is kept,
 * DescribePictureFormat records interlacing and orientation in the packet, since the pixels were
 * not changed to remove them. The encoder and its output memory are shared by successive calls.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoderWrapper.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/NormalizeImage.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t VideoStreamPacketType = 16;
constexpr uint32_t CodecJPEG = 1;
} // namespace

CmSimpleJPEGEncoderWrapper::CmSimpleJPEGEncoderWrapper()
    : m_encoder(CreateSimpleJPEGEncoder())
{
}

CmSimpleJPEGEncoderWrapper::~CmSimpleJPEGEncoderWrapper()
{
    // The wrapper is the sole owner of the encoder; its copy operations are deleted, so this
    // cannot run twice for one pointer.
    delete m_encoder;
}

bool CmSimpleJPEGEncoderWrapper::DoEncodeImage(uint64_t quality, bool keepPictureFormat, bool writeAspect,
                                               CmImage& image, uint8_t*& data, uint64_t& size)
{
    data = nullptr;
    size = 0;
    // Encode makes the same check, but here it comes before the normalisation, so a bad quality
    // leaves the caller's image unchanged.
    if (quality > 100)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid value of encoding quality level (> max.)!", 2);
    if (!image.IsValid())
        return false;
    if (!keepPictureFormat)
    {
        CmNormalizeImage normalize(!writeAspect, SmImageOrientation());
        image.Transform(normalize);
    }
    return m_encoder->Encode(image, quality, data, size, writeAspect);
}

bool CmSimpleJPEGEncoderWrapper::DoEncode(const CmImage& image, byte_data_ptr_t& output, uint64_t quality,
                                          bool keepPictureFormat, bool writeAspect)
{
    // Released first, so a packet from an earlier call does not survive a false return or an
    // exception.
    output.Release();
    // DoEncodeImage may transform its image in place, and the caller's picture is const.
    CmImage copy(image);
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!DoEncodeImage(quality, keepPictureFormat, writeAspect, copy, data, size))
        return false;

    auto* packet = new NmGenericByteData::CmGenericVideoStreamDataPacket(true);
    // `output` takes the packet before the first step that can fail, so each error path below
    // needs only to release it.
    output.Reset(packet);
    if (!packet->Allocate(size) || !packet->SetType(VideoStreamPacketType) || packet->GetPayloadSize() != size)
    {
        output.Release();
        throw CmMediaProcessingError(QM_LOCATION, "Could not properly create byte data for encoded JPEG data!");
    }
    // `data` points into the encoder's own buffer, which the next call overwrites, so the packet
    // needs its own bytes.
    std::memcpy(packet->GetPayload(), data, size);
    const NmTimeStamp::CmTimeStamp& time = image.GetAttributes().m_timeStamp;
    if (!packet->SetCodec(CodecJPEG) || !packet->SetSequenceNumber(0) || !packet->SetKeyFrame(true) ||
        !packet->SetSequenceBeginTime(time) || !packet->SetFrameTime(time))
    {
        output.Release();
        throw CmMediaProcessingError(QM_LOCATION, "Could not update byte data specifics for encoded JPEG data!");
    }
    if (keepPictureFormat && !DescribePictureFormat(image, *packet))
    {
        output.Release();
        throw CmMediaProcessingError(QM_LOCATION, "Could not update byte data pic. format for encoded JPEG data!");
    }
    return true;
}

bool CmSimpleJPEGEncoderWrapper::DescribePictureFormat(const CmImage& image,
                                                       NmGenericByteData::CmGenericVideoStreamDataPacket& packet)
{
    SmImageOrientation orientation = image.GetAttributes().m_orientation;
    // The packet takes the quarter turn only as yes or no, so the orientation is normalised first:
    // a half turn then becomes flip plus mirror instead of looking like a quarter turn.
    orientation.Normalize();
    const interlacing_t interlacing = image.GetAttributes().m_interlacing;
    if (interlacing != Progressive)
    {
        // These values also stand for an interlacing that no case below names. Otherwise
        // `firstField` is true for the top variants: TwoFieldsSeparateBottomFirst gives kind 1 and
        // false, TopFieldOnly gives kind 3 and true.
        uint32_t kind = 0;
        bool firstField = false;
        switch (interlacing)
        {
        case TwoFieldsInterleavedTopFirst:
        case TwoFieldsInterleavedBottomFirst:
            kind = 0;
            firstField = interlacing != TwoFieldsInterleavedBottomFirst;
            break;
        case TwoFieldsSeparateTopFirst:
        case TwoFieldsSeparateBottomFirst:
            kind = 1;
            firstField = interlacing != TwoFieldsSeparateBottomFirst;
            break;
        case TopFieldOnly:
        case BottomFieldOnly:
            kind = 3;
            firstField = interlacing != BottomFieldOnly;
            break;
        default: break;
        }
        if (!packet.SetInterlacing(true, firstField, kind))
            return false;
    }
    return packet.SetOrientation(orientation.m_flipped, orientation.m_mirrored, orientation.m_quarterTurns != 0);
}
} // namespace NmMediaProcessing
