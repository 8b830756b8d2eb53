#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
class CmDxSurface;
class CmImage;

// The decoding front end over media packets that the sequential and random-access decoders drive:
// it picks the codec from each packet and decodes on the adapter the load balancer chooses. One
// picture per Decode call: `callAgain` asks for another call with the same packet, and
// `pictureProduced` says the output argument holds a new picture. False: the packet could not be
// decoded. One thread at a time.
class ImGenericVideoDecoder
{
public:
    virtual ~ImGenericVideoDecoder() = default;

    virtual bool Decode(const NmGenericByteData::CmGenericByteData& data, CmImage& image, bool& callAgain,
                        bool& pictureProduced) = 0;
    virtual bool Decode(const NmGenericByteData::CmGenericByteData& data, std::shared_ptr<CmDxSurface>& surface,
                        bool& callAgain, bool& pictureProduced) = 0;
    virtual void Reset() = 0;
    virtual const SmVideoDecoderSettings& GetSettings() = 0;
    virtual void SetSettings(const SmVideoDecoderSettings& settings) = 0;
    // 0 before the first frame.
    virtual uint32_t GetCodec() = 0;
    // The implementation the first result that carried one reported; 0 before.
    virtual uint32_t GetDecoderImplementation() = 0;
    // False while there is no decoder.
    virtual bool IsNvidiaDecoder() = 0;
    // The current adapter's name and its device id as decimal text; untouched without a decoder.
    virtual void GetAdapterInformation(std::string& name, std::string& deviceId) = 0;
    // Sets m_gpuOutput through SetSettings.
    virtual void SetGpuOutput(bool gpuOutput) = 0;
    // Passed to the current decoder; ignored while there is none.
    virtual void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) = 0;
};
} // namespace NmMediaProcessing
