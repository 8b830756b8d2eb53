#pragma once

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/GenericError.h"

#include <cstdint>

// The error of the decoding stream layer: no decoder or no adapter for a stream. The decoders
// themselves report unusable input by returning false and broken invariants with the integrity
// error.
namespace NmMediaProcessing
{
struct SmVideoDecoderTag;
using CmVideoDecoderErrorCode = NmError::CmErrorCode<SmVideoDecoderTag>;
using CmVideoDecoderError = NmError::CmGenericError<CmVideoDecoderErrorCode, CmMediaProcessingError>;

enum EmVideoDecoderError : int32_t
{
    // "CreateDecoder() could not obtain decoder for stream"
    NoDecoderForStream = 1,
    // "No adapters able to decode stream"
    NoAdapterForStream = 3,
};
} // namespace NmMediaProcessing
