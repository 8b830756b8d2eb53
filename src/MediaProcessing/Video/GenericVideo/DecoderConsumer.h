#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmDxSurface;
class CmImage;

// The user's end of a decoding front end: it receives the decoded pictures, as images or as
// surfaces as its type says, and hears of failures. Called on the front end's thread.
class ImDecoderConsumer
{
public:
    enum consumer_type_t : uint32_t
    {
        consumer_none = 0,
        consumer_images = 1,
        consumer_surfaces = 2,
    };

    virtual ~ImDecoderConsumer() = default;

    // A frame could not be decoded; by default nothing happens.
    virtual void OnDecodingFailed() {}
    // Decoding threw. By default the error stops the front end as a CmVideoProcessingError with
    // `error` as its inner error.
    virtual void OnException(const NmError::CmError& error);
    virtual uint32_t GetConsumerType() { return consumer_none; }
};

class ImImageConsumer : public ImDecoderConsumer
{
public:
    uint32_t GetConsumerType() override { return consumer_images; }
    virtual void OnImage(CmImage& image) = 0;
};

class ImSurfaceConsumer : public ImDecoderConsumer
{
public:
    uint32_t GetConsumerType() override { return consumer_surfaces; }
    virtual void OnSurface(std::shared_ptr<CmDxSurface>& surface) = 0;
};
} // namespace NmMediaProcessing
