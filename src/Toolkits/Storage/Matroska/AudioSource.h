#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NmTimeStamp
{
class CmTimeStamp;
}

namespace NmToolkit
{
class CmMatroskaEmitter;
class ImData;
class ImMediaData;
class ImPlaybackSourceToolkit;
class ImSourceConsumer;

// One audio track of a Matroska export: it keeps the track's nested source configuration, learns
// the format from the first recorded packet, and reads AAC as recorded and every other codec
// decoded to PCM in that format.
class CmAudioSource
{
public:
    // `uidIndex` is the number in the track's TrackUID text.
    CmAudioSource(ImSourceConsumer* consumer, uint64_t uidIndex);
    virtual ~CmAudioSource() = default;
    CmAudioSource(const CmAudioSource&) = delete;
    CmAudioSource& operator=(const CmAudioSource&) = delete;

    virtual void SetConfiguration(const std::string& xml);
    // Opens the source once; false without a configuration, without an audio packet at the span's
    // begin, or for one after `end`. The format is the packet's, else 8000 Hz, 16 bits, mono PCM.
    virtual bool ProbeFormat(const NmTimeStamp::CmTimeStamp& end);
    // Nothing without a configuration.
    virtual void WriteTrackEntry(CmMatroskaEmitter& emitter) const;
    // The source for the export's reading, with its first item; nothing without a configuration.
    virtual void Open(ImPlaybackSourceToolkit** toolkit, ImData** first);
    virtual double GetSamplingFrequency() const { return m_samplingFrequency; }
    virtual uint64_t GetBitsPerSample() const { return m_bitsPerSample; }
    virtual uint64_t GetChannels() const { return m_channels; }
    // Bits per second of the PCM.
    virtual double GetBitRate() const;
    virtual void SetTrackNumber(uint64_t number) { m_trackNumber = number; }
    virtual uint64_t GetTrackNumber() const { return m_trackNumber; }
    // The export's only audio track is its default one.
    void SetDefaultTrack() { m_isDefault = true; }

    // The configuration of the chain that decodes the track to its PCM format.
    std::string DecoderChain() const;
    // What a block of the track holds of one read item: AAC as bare frames, whose decoder takes
    // the stream's parameters from the CodecPrivate; the item's media body otherwise.
    std::pair<const uint8_t*, uint64_t> BlockBytes(const ImMediaData& item) const;

private:
    std::string m_configuration;
    ImSourceConsumer* m_consumer;
    double m_samplingFrequency = 8000.0;
    uint64_t m_bitsPerSample = 16;
    uint64_t m_channels = 1;
    uint64_t m_codec = 1;
    // The AudioSpecificConfig of an AAC track; empty when its parameters are unknown.
    std::vector<uint8_t> m_codecPrivate;
    uint64_t m_uidIndex;
    uint64_t m_trackNumber = 0;
    bool m_isDefault = false;
};
} // namespace NmToolkit
