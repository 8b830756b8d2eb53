#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
class CmDxSurface;
class ImDecoderConsumer;
class ImGenericVideoDecoder;

// The push-style front end: packets go in in stream order and each picture goes to the consumer
// as soon as it exists, as a system-memory image or as the decoder's own surface, as the consumer's
// type says. Decoding errors reset the decoder and go to the consumer's OnException. One thread
// calls it; the consumer is called on that thread, inside Decode. The consumer is not owned.
class CmSequentialVideoDecoder
{
public:
    CmSequentialVideoDecoder();
    explicit CmSequentialVideoDecoder(const SmVideoDecoderSettings& settings);
    CmSequentialVideoDecoder(const SmVideoDecoderSettings& settings, ImDecoderConsumer* consumer);
    virtual ~CmSequentialVideoDecoder();
    CmSequentialVideoDecoder(const CmSequentialVideoDecoder&) = delete;
    CmSequentialVideoDecoder& operator=(const CmSequentialVideoDecoder&) = delete;

    void SetConsumer(ImDecoderConsumer* consumer);
    // Delivers every picture of the packet. Without a consumer: the integrity error (code 1)
    // "No consumer has been set".
    void Decode(const NmGenericByteData::CmGenericByteData& packet);
    // Delivers the pictures the back end still holds.
    void Flush();

    void Reset();
    const SmVideoDecoderSettings& GetSettings();
    void SetSettings(const SmVideoDecoderSettings& settings);
    uint32_t GetCodec();
    uint32_t GetDecoderImplementation();
    bool IsNvidiaDecoder();
    void GetAdapterInformation(std::string& name, std::string& deviceId);

private:
    void DeliverAll(const NmGenericByteData::CmGenericByteData& packet);

    std::unique_ptr<ImGenericVideoDecoder> m_decoder;
    std::shared_ptr<CmDxSurface> m_current; // the last picture, kept until the next replaces it
    ImDecoderConsumer* m_consumer = nullptr;
};
} // namespace NmMediaProcessing
