#pragma once

#include "Primitives/Common/CodedError.h"
#include "Primitives/Common/Error.h"

#include <memory>

// The errors of the image, video and audio processing libraries. Video decoders and parsers
// derive their own errors from CmMediaProcessingError; audio resamplers and transcoders from
// CmAudioProcessingError. Each class clones to its own type.
namespace NmMediaProcessing
{
class CmMediaProcessingError : public NmError::CmError
{
public:
    CmMediaProcessingError(std::string location, std::string message)
        : CmError(std::move(location), std::move(message))
    {
    }
    ~CmMediaProcessingError() override = default;
    std::unique_ptr<CmError> Clone() const override { return std::make_unique<CmMediaProcessingError>(*this); }

protected:
    // For the branches that chain an inner error.
    CmMediaProcessingError(std::string location, std::string message, const CmError& innerError)
        : CmError(std::move(location), std::move(message), innerError)
    {
    }
};

class CmVideoProcessingError : public CmMediaProcessingError
{
public:
    CmVideoProcessingError(std::string location, std::string message)
        : CmMediaProcessingError(std::move(location), std::move(message))
    {
    }
    CmVideoProcessingError(std::string location, std::string message, const CmError& innerError)
        : CmMediaProcessingError(std::move(location), std::move(message), innerError)
    {
    }
    ~CmVideoProcessingError() override = default;
    std::unique_ptr<CmError> Clone() const override { return std::make_unique<CmVideoProcessingError>(*this); }
};

class CmAudioProcessingError : public CmMediaProcessingError
{
public:
    CmAudioProcessingError(std::string location, std::string message)
        : CmMediaProcessingError(std::move(location), std::move(message))
    {
    }
    CmAudioProcessingError(std::string location, std::string message, const CmError& innerError)
        : CmMediaProcessingError(std::move(location), std::move(message), innerError)
    {
    }
    ~CmAudioProcessingError() override = default;
    std::unique_ptr<CmError> Clone() const override { return std::make_unique<CmAudioProcessingError>(*this); }
};

// The codes are chosen by the audio coders that throw them.
class CmAudioDecoderError : public NmError::CmCodedError<CmAudioDecoderError, CmAudioProcessingError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmAudioEncoderError : public NmError::CmCodedError<CmAudioEncoderError, CmAudioProcessingError>
{
public:
    using CmCodedError::CmCodedError;
};
} // namespace NmMediaProcessing
