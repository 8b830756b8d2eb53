#pragma once

#include "Platform/CodecKit/KitStatus.h"
#include "Platform/CodecKit/MediaData.h"

#include <cstdint>

namespace UMC
{
class BaseCodecParams
{
public:
    virtual ~BaseCodecParams() = default;
};

// Every kit codec and processing stage: initialise with parameters, then one GetFrame call per
// unit of work from an input to an output.
class BaseCodec
{
public:
    virtual ~BaseCodec() = default;
    virtual Status Init(BaseCodecParams* params) = 0;
    virtual Status GetFrame(MediaData* in, MediaData* out) = 0;
    virtual Status GetInfo(BaseCodecParams* info) = 0;
    virtual Status Close() = 0;
    virtual Status Reset() = 0;
    virtual Status SetParams(BaseCodecParams* params) = 0;
    virtual Status SetOption(int32_t option, int32_t value) = 0;
};

class VideoProcessingParams : public BaseCodecParams
{
};

// A stage that turns one picture into another: decoders hand it every picture they output.
// The base's own operations accept everything and do nothing.
class VideoProcessing : public BaseCodec
{
public:
    Status Init(BaseCodecParams*) override { return StsOk; }
    Status GetFrame(MediaData*, MediaData*) override { return StsNotImplemented; }
    Status GetInfo(BaseCodecParams*) override { return StsOk; }
    Status Close() override { return StsOk; }
    Status Reset() override { return StsOk; }
    Status SetParams(BaseCodecParams*) override { return StsNotImplemented; }
    Status SetOption(int32_t, int32_t) override { return StsNotImplemented; }
};
} // namespace UMC
