#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/AudioDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioDecodeParameters.h"

#include <cstdint>
#include <memory>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
class CmRawAudioData;

// Decodes audio stream packets of any supported codec into raw audio. The stream format comes
// from each packet's header; one codec decoder serves while it stays the same, and is reset when
// the packets' sequence numbers leave a gap. The output grows as the packet needs, unless a size
// and duration limit (both non-zero) caps one call. Failures throw CmAudioDecoderError; the
// object belongs to one thread.
class CmGenericAudioDecoder
{
public:
    explicit CmGenericAudioDecoder(const CmGenericAudioDecodeParameters& parameters);
    virtual ~CmGenericAudioDecoder();
    CmGenericAudioDecoder(const CmGenericAudioDecoder&) = delete;
    CmGenericAudioDecoder& operator=(const CmGenericAudioDecoder&) = delete;

    // Decodes one packet into `output`, behind what it holds. `more` tells whether the same
    // packet must be passed again for the rest (only under a limit).
    void Decode(const NmGenericByteData::CmGenericByteData& input, CmRawAudioData& output, bool& more);
    // Forgets the decoder and the stream.
    void Reset();

    const SmAudioStreamFormat& GetStreamFormat() const { return m_format; }

private:
    void SelectDecoder(const SmAudioStreamFormat& format, uint16_t sequenceNumber);
    void DecodeFrame(const NmGenericByteData::CmGenericByteData& packet, CmRawAudioData& buffer, bool& more);
    void DecodeWithoutLimit(const NmGenericByteData::CmGenericByteData& packet, CmRawAudioData& output, bool& more);

    CmGenericAudioDecodeParameters m_parameters;
    SmAudioStreamFormat m_format;
    uint16_t m_lastSequenceNumber = 0;
    std::unique_ptr<ImAudioDecoder> m_decoder;
};
} // namespace NmMediaProcessing
