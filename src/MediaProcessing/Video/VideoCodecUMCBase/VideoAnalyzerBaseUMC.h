#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/SpecialUMCVideoDecoderProcessing.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCError.h"
#include "Platform/CodecKit/KitStatus.h"
#include "Platform/CodecKit/MediaData.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstddef>
#include <cstdint>

namespace NmMediaProcessing
{
// The picture size of a frame as a local kit decoder reads it from the stream headers at
// initialisation. Nothing is kept between calls: every buffer must hold the headers itself.
template <class KitDecoder, class KitParams> class CmVideoAnalyzerBaseUMC : public ImVideoAnalyzer
{
public:
    // Null or empty data throw the integrity error code 3. Statuses that only say the stream
    // cannot be read give false; an allocation failure throws std::bad_alloc and other kit
    // failures CmUMCError.
    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override
    {
        if (data == nullptr || size == 0)
            throw NmError::CmIntegrityError(QM_LOCATION, "Null input parameters given", 3);

        UMC::MediaData input;
        ThrowStatus(input.SetBufferPointer(const_cast<uint8_t*>(data), static_cast<size_t>(size)));
        ThrowStatus(input.SetDataSize(static_cast<size_t>(size)));

        CmSpecialUMCVideoDecoderProcessing postProcessing;
        KitParams params;
        params.m_threads = 1;
        params.m_info.m_frameRate = 30.0;
        params.m_info.m_aspectRatio = 1.0;
        params.m_pData = &input;
        params.m_postProcessing = &postProcessing;

        KitDecoder decoder;
        UMC::Status status = decoder.Init(&params);
        KitParams info;
        if (status == UMC::StsOk)
            status = decoder.GetInfo(&info);

        switch (status)
        {
        case UMC::StsOk:
            if (info.m_info.m_width == 0 || info.m_info.m_height == 0)
                return false;
            resolution.m_width = info.m_info.m_width;
            resolution.m_height = info.m_info.m_height;
            return true;
        case UMC::StsSyncNotFound:
        case UMC::StsNotEnoughData:
        case UMC::StsInitFailed:
        case UMC::StsInvalidStream:
        case UMC::StsUnsupported: return false;
        default:
            if (status > 0)
                return false;
            ThrowStatus(status);
            return false;
        }
    }
};
} // namespace NmMediaProcessing
