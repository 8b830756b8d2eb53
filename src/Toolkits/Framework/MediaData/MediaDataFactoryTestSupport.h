#pragma once

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace NmToolkitTest
{
// How many counting sets exist: a factory call must leave exactly those that reached its
// result, and none once the result is deleted.
struct SmSetCounter
{
    int live = 0;
    int made = 0;
};

// A property set that counts itself in and out and carries a tag ("Tag") saying which input it
// came from; clones keep the tag and are counted too.
class CmCountingPropertySet : public NmToolkit::CmPropertySet
{
public:
    static constexpr char kTag[] = "Tag";

    CmCountingPropertySet(SmSetCounter& counter, int64_t tag)
        : m_counter(counter)
    {
        ++m_counter.live;
        ++m_counter.made;
        SetProperty(kTag, new NmToolkit::CmInt64Property(tag));
    }
    CmCountingPropertySet(const CmCountingPropertySet& other)
        : NmToolkit::CmPropertySet(other)
        , m_counter(other.m_counter)
    {
        ++m_counter.live;
        ++m_counter.made;
    }
    CmCountingPropertySet& operator=(const CmCountingPropertySet&) = delete;
    ~CmCountingPropertySet() override { --m_counter.live; }

    NmToolkit::ImPropertySet* Clone() const override { return new CmCountingPropertySet(*this); }

private:
    SmSetCounter& m_counter;
};

// The tag of the set an item answers from; -1 without one.
inline int64_t TagOf(const NmToolkit::ImData& data)
{
    const auto* tag = dynamic_cast<const NmToolkit::ImInt64Property*>(data.GetProperty(CmCountingPropertySet::kTag));
    return tag != nullptr ? tag->GetValue() : -1;
}

enum class EmPacket
{
    KeyFrame,
    DeltaFrame,
    Audio,
    MetaData,
};

// One owned packet of that kind at `milliseconds` (since 1970) carrying `payload`.
inline NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericByteData> MakePacket(
    EmPacket kind, int64_t milliseconds, const std::string& payload = "payload")
{
    using namespace NmGenericByteData;
    const NmTimeStamp::CmTimeStamp time(milliseconds);
    CmGenericByteData* packet = nullptr;
    if (kind == EmPacket::KeyFrame || kind == EmPacket::DeltaFrame)
    {
        auto* video = new CmGenericVideoStreamDataPacket(true);
        video->Allocate(payload.size());
        video->SetCodec(10);
        video->SetKeyFrame(kind == EmPacket::KeyFrame);
        video->SetFrameTime(time);
        video->SetSequenceBeginTime(time);
        packet = video;
    }
    else if (kind == EmPacket::Audio)
    {
        auto* audio = new CmGenericAudioStreamDataPacket(true);
        audio->Allocate(payload.size());
        audio->SetTimeStamp(time);
        packet = audio;
    }
    else
    {
        auto* metadata = new CmGenericMetaDataStreamPacket;
        metadata->SetReleaseOnDestroy(true);
        metadata->Allocate(payload.size());
        metadata->SetTimeStamp(time);
        packet = metadata;
    }
    packet->SetPayload(payload.data(), payload.size());
    return NmCountedPtr::CmCountedPtrTSFast<CmGenericByteData>(packet);
}

inline std::vector<uint8_t> PacketBytes(EmPacket kind, int64_t milliseconds, const std::string& payload = "payload")
{
    const auto packet = MakePacket(kind, milliseconds, payload);
    return std::vector<uint8_t>(packet->GetBuffer(), packet->GetBuffer() + packet->GetSize());
}

// A copy of `bytes` from new uint8_t[], as the factory takes buffers over.
inline uint8_t* NewBuffer(const std::vector<uint8_t>& bytes)
{
    auto* buffer = new uint8_t[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}
} // namespace NmToolkitTest
