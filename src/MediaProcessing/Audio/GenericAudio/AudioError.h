#pragma once

#include "MediaProcessing/Common/MediaProcessingError.h"

#include <cstdint>

// The errors of the audio resamplers and of the transcoder, and the codes of every audio-library
// error class.
namespace NmMediaProcessing
{
class CmAudioResamplerError : public NmError::CmCodedError<CmAudioResamplerError, CmAudioProcessingError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmAudioTranscoderError : public NmError::CmCodedError<CmAudioTranscoderError, CmAudioProcessingError>
{
public:
    using CmCodedError::CmCodedError;
};

enum class EmAudioDecoderErrorCode : uint32_t
{
    NotAnAudioPacket = 1,
    CreationFailed = 2,
    NotEnoughData = 3,
    DecodingFailed = 4,
};

enum class EmAudioEncoderErrorCode : uint32_t
{
    BadCall = 0,
    CreationFailed = 1,
    NotEnoughData = 2,
    EncodingFailed = 3,
};

enum class EmAudioResamplerErrorCode : uint32_t
{
    InvalidTarget = 0,
    UnsupportedInput = 1,
    ResamplingFailed = 2,
    SetupFailed = 3,
};

enum class EmAudioTranscoderErrorCode : uint32_t
{
    DecodingFailed = 0,
    ResamplingFailed = 1,
    EncodingFailed = 2,
};

// The code as the error classes carry it.
template <class Code> constexpr uint32_t ErrorCode(Code code)
{
    return static_cast<uint32_t>(code);
}
} // namespace NmMediaProcessing
