#include "Toolkits/Storage/Matroska/AudioSource.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"
#include "Toolkits/Storage/Matroska/SourceLook.h"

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

// The packet an audio item carries, or the first of a group.
const ImMediaData* FirstPacket(const ImData* item)
{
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
    m_samplingFrequency = 8000.0;
    m_bitsPerSample = 16;
    m_channels = 1;
    m_codec = NmMediaProcessing::AudioCodecPCM;
    CmSourceLook look(m_consumer);
    look.Open(m_configuration, false);
    bool found = false;
    if (const ImMediaData* packet = FirstPacket(look.GetFirst()))
    {
        const NmGenericByteData::CmGenericByteData bytes(packet->GetDataPointer(), packet->GetDataSize());
        const NmGenericByteData::CmRawAudioByteDataAccess access(bytes);
        if (access.m_payload != nullptr && access.GetTimeStamp() <= end)
        {
            m_channels = access.m_channelCount;
            m_samplingFrequency = static_cast<double>(access.m_samplingRate);
            m_bitsPerSample = access.m_bitsPerSample;
            m_codec = access.m_codec;
            found = true;
        }
    }
    look.Close();
    return found;
}

std::string CmAudioSource::DecoderChain() const
{
    std::ostringstream chain;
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
    emitter.StartAudio();
    emitter.WriteSamplingFrequency(m_samplingFrequency);
    emitter.WriteChannels(m_channels);
    emitter.WriteBitDepth(m_bitsPerSample);
    emitter.EndElement();
    emitter.EndElement();
}

double CmAudioSource::GetBitRate() const
{
    return static_cast<double>(m_bitsPerSample) * m_samplingFrequency * static_cast<double>(m_channels);
}
} // namespace NmToolkit
