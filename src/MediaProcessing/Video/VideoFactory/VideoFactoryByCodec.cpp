/*
 * Maps a codec number to a new factory, from which the caller gets its analyzer and sequence
 * splitter. Several numbers can share a factory class, and numbers without one end in an integrity
 * error of code 1, so a returned pointer is not null. CreateAnalyzerForCodec goes through the same
 * choice.
 */
#include "MediaProcessing/Video/VideoFactory/VideoFactoryByCodec.h"

#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "MediaProcessing/Video/GenericVideo/VideoFactoryWithBasicAcceptAllSplitter.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoFactoryAV1.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoFactoryH264.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryMPEG4.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryJPEG.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryMxPEG.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoFactory> CmVideoFactory::CreateFromCodec(uint32_t codec)
{
    switch (codec)
    {
    // The JPEG factory itself throws when asked for a splitter, so it is wrapped in the form that
    // supplies one.
    case VideoCodecJpeg: return std::make_unique<CmVideoFactoryWithBasicAcceptAllSplitter<CmVideoFactoryJPEG>>();
    case VideoCodecMpeg4:
    case VideoCodecMpeg4Second:
    case VideoCodecMpeg4Third:
    case VideoCodecMpeg4Fourth: return std::make_unique<CmVideoFactoryMPEG4>();
    case VideoCodecH263:
    case VideoCodecH263Second: return std::make_unique<CmVideoFactoryH263>();
    case VideoCodecH264: return std::make_unique<CmVideoFactoryH264>();
    case VideoCodecH265: return std::make_unique<CmVideoFactoryH265>();
    case VideoCodecAv1: return std::make_unique<CmVideoFactoryAV1>();
    case VideoCodecMxPeg: return std::make_unique<CmVideoFactoryMxPEG>();
    // These numbers are refused with a message of their own instead of falling to the default,
    // which is for unknown numbers.
    case 2:
    case 3:
    case 12:
    case 13: throw NmError::CmIntegrityError(QM_LOCATION, "Codec type not supported", 1);
    case VideoCodecJpeg2000: throw NmError::CmIntegrityError(QM_LOCATION, "Codec type JPEG2000 not supported", 1);
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unknown codec type", 1);
    }
}

std::unique_ptr<ImVideoAnalyzer> CreateAnalyzerForCodec(uint32_t codec)
{
    // The factory is a temporary destroyed at the end of this statement, so the analyzer must not
    // refer back to it.
    return CmVideoFactory::CreateFromCodec(codec)->CreateAnalyzer();
}
} // namespace NmMediaProcessing
