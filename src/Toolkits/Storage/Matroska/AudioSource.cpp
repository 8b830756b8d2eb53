/*
 * Probes an audio track's format from its first packet, then uses that format for everything that
 * follows: the choice between reading AAC as recorded and decoding to PCM, the track entry, and
 * the bytes of each block. The probed members are the shared state, so ProbeFormat has to run
 * before Open, WriteTrackEntry and BlockBytes. AAC blocks lose their ADTS headers, and the
 * parameters those headers carried move into the CodecPrivate.
 */
#include "Toolkits/Storage/Matroska/AudioSource.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"
#include "Toolkits/Storage/Matroska/SourceLook.h"

#include <algorithm>
#include <iterator>
#include <locale>
#include <sstream>

namespace NmToolkit
{
namespace
{
bool IsAAC(uint64_t codec)
{
    return codec == NmMediaProcessing::AudioCodecMPEG2AAC || codec == NmMediaProcessing::AudioCodecMPEG4AAC;
}

constexpr uint64_t AdtsHeaderSize = 7;
// The position in this table is the MPEG-4 sampling frequency index, so the order must stay as it
// is: 48000 is index 3, 8000 is index 11.
constexpr uint64_t SamplingRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};

bool IsAdts(const uint8_t* bytes, uint64_t size)
{
    // Tests the 12 sync bits and the two layer bits, which must be 0. The mask leaves out the MPEG
    // version bit and the checksum bit, so F0, F1, F8 and F9 all pass as second byte.
    return size >= AdtsHeaderSize && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0;
}

// The header of an ADTS frame, with its checksum when it has one; never more than the bytes.
uint64_t AdtsHeaderLength(const uint8_t* bytes, uint64_t size)
{
    if (!IsAdts(bytes, size))
        return 0;
    // A set low bit means no checksum and 7 bytes; a clear one adds the 2-byte checksum, making 9.
    return std::min<uint64_t>(size, (bytes[1] & 1) != 0 ? AdtsHeaderSize : AdtsHeaderSize + 2);
}

// Object type (5 bits), sampling frequency index (4) and channel configuration (4).
std::vector<uint8_t> AudioSpecificConfig(uint64_t objectType, uint64_t rateIndex, uint64_t channels)
{
    // The rate index straddles the two bytes. AAC-LC (2) at 48000 Hz (index 3) in stereo gives
    // 0x11 0x90.
    return {static_cast<uint8_t>(objectType << 3 | rateIndex >> 1),
            static_cast<uint8_t>((rateIndex & 1) << 7 | (channels & 0xF) << 3)};
}

// From the first frame's ADTS header, else AAC-LC at the packet's rate and channels.
std::vector<uint8_t> AacCodecPrivate(const uint8_t* bytes, uint64_t size, uint64_t rate, uint64_t channels)
{
    // ADTS stores the object type less one, and splits the channel configuration between the last
    // bit of byte 2 and the top two bits of byte 3. IsAdts has already ensured that these bytes
    // exist.
    if (IsAdts(bytes, size))
        return AudioSpecificConfig(((bytes[2] >> 6) & 3) + 1, (bytes[2] >> 2) & 0xF,
                                   (bytes[2] & 1) << 2 | bytes[3] >> 6);
    const auto* found = std::find(std::begin(SamplingRates), std::end(SamplingRates), rate);
    // A rate outside the table or a channel count that does not fit gives an empty result, and
    // WriteTrackEntry then leaves the CodecPrivate out.
    if (found == std::end(SamplingRates) || channels == 0 || channels > 7)
        return {};
    return AudioSpecificConfig(2, static_cast<uint64_t>(found - std::begin(SamplingRates)), channels);
}

// The packet an audio item carries, or the first of a group.
const ImMediaData* FirstPacket(const ImData* item)
{
    // A null item or one of another type gives null; an empty group gives the group itself.
    const auto* media = dynamic_cast<const ImMediaData*>(item);
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(media))
    {
        const std::vector<ImMediaData*> items = vector->GetMediaData();
        if (!items.empty())
            return items.front();
    }
    return media;
}
} // namespace

CmAudioSource::CmAudioSource(ImSourceConsumer* consumer, uint64_t uidIndex)
    : m_consumer(consumer)
    , m_uidIndex(uidIndex)
{
}

void CmAudioSource::SetConfiguration(const std::string& xml)
{
    m_configuration = xml;
}

bool CmAudioSource::ProbeFormat(const NmTimeStamp::CmTimeStamp& end)
{
    if (m_configuration.empty())
        return false;
    // Defaults are restored before looking, so a failed probe does not keep the format of an
    // earlier one.
    m_samplingFrequency = 8000.0;
    m_bitsPerSample = 16;
    m_channels = 1;
    m_codec = NmMediaProcessing::AudioCodecPCM;
    m_codecPrivate.clear();
    CmSourceLook look(m_consumer);
    look.Open(m_configuration, false);
    bool found = false;
    if (const ImMediaData* packet = FirstPacket(look.GetFirst()))
    {
        const NmGenericByteData::CmGenericByteData bytes(packet->GetDataPointer(), packet->GetDataSize());
        const NmGenericByteData::CmRawAudioByteDataAccess access(bytes);
        // A null payload means the bytes did not read as an audio packet. A packet exactly at the
        // end still counts.
        if (access.m_payload != nullptr && access.GetTimeStamp() <= end)
        {
            m_channels = access.m_channelCount;
            m_samplingFrequency = static_cast<double>(access.m_samplingRate);
            m_bitsPerSample = access.m_bitsPerSample;
            m_codec = access.m_codec;
            if (IsAAC(m_codec))
                m_codecPrivate =
                    AacCodecPrivate(access.m_payload, access.m_payloadSize, access.m_samplingRate, m_channels);
            found = true;
        }
    }
    // Everything needed from the packet is in members by now, so nothing refers to it after the
    // look closes.
    look.Close();
    return found;
}

std::string CmAudioSource::DecoderChain() const
{
    std::ostringstream chain;
    // The classic locale keeps digit grouping and decimal commas out of the attributes: 48000 must
    // not become 48,000.
    chain.imbue(std::locale::classic());
    chain << "<toolkit type='source'><provider>dxr</provider><config><audio_decoder channels = '" << m_channels
          << "' sampling_rate='" << m_samplingFrequency << "' bits_per_sample='" << m_bitsPerSample << "'>"
          << m_configuration << "</audio_decoder></config></toolkit>";
    return chain.str();
}

void CmAudioSource::Open(ImPlaybackSourceToolkit** toolkit, ImData** first)
{
    if (m_configuration.empty())
        return;
    // A source that stands on nothing still goes to the export, which releases it.
    m_consumer->OpenSource(IsAAC(m_codec) ? m_configuration : DecoderChain(), toolkit, first, false);
}

void CmAudioSource::WriteTrackEntry(CmMatroskaEmitter& emitter) const
{
    if (m_configuration.empty())
        return;
    emitter.StartTrackEntry();
    emitter.WriteTrackNumber(m_trackNumber);
    // The UID text comes from the index given at construction, not from the track number, which is
    // set separately.
    emitter.WriteTrackUID("track-" + std::to_string(m_uidIndex));
    emitter.WriteTrackType(2);
    emitter.WriteFlagDefault(m_isDefault ? 1 : 0);
    emitter.WriteFlagLacing(0);
    if (m_codec == NmMediaProcessing::AudioCodecMPEG4AAC)
        emitter.WriteCodecID("A_AAC/MPEG4/LC");
    else if (m_codec == NmMediaProcessing::AudioCodecMPEG2AAC)
        emitter.WriteCodecID("A_AAC/MPEG2/LC");
    else
        emitter.WriteCodecID("A_PCM/INT/LIT");
    if (!m_codecPrivate.empty())
        emitter.WriteCodecPrivate(std::vector<uint8_t>(m_codecPrivate));
    emitter.StartAudio();
    emitter.WriteSamplingFrequency(m_samplingFrequency);
    emitter.WriteChannels(m_channels);
    emitter.WriteBitDepth(m_bitsPerSample);
    // The first call closes the audio settings, the second the track entry around them.
    emitter.EndElement();
    emitter.EndElement();
}

std::pair<const uint8_t*, uint64_t> CmAudioSource::BlockBytes(const ImMediaData& item) const
{
    if (IsAAC(m_codec))
    {
        const NmGenericByteData::CmGenericByteData bytes(item.GetDataPointer(), item.GetDataSize());
        const NmGenericByteData::CmRawAudioByteDataAccess access(bytes);
        if (access.m_payload != nullptr)
        {
            // A 200-byte frame with a 7-byte header yields its last 193 bytes. A payload without
            // an ADTS header has length 0 here and goes out whole. The returned pair does not own
            // its bytes.
            const uint64_t header = AdtsHeaderLength(access.m_payload, access.m_payloadSize);
            return {access.m_payload + header, access.m_payloadSize - header};
        }
    }
    return {item.GetMediaBodyPointer(), item.GetMediaBodySize()};
}

double CmAudioSource::GetBitRate() const
{
    // This is the uncompressed rate even for AAC: 16 bits at 8000 Hz mono give 128000.
    return static_cast<double>(m_bitsPerSample) * m_samplingFrequency * static_cast<double>(m_channels);
}
} // namespace NmToolkit
