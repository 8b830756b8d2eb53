#pragma once

#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"

#include "TestSupport/ScriptedRecordingSource.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Stand-ins for what the track objects and the mixer meet in an export: the export's face that
// opens sources, recorded items and decoded pictures, and an emitter that logs what it is told.
namespace NmToolkitTest
{
// Opens a scripted source for every configuration and answers with the item `answer` makes of
// the configuration text, as the chain it names would deliver it. Every configuration and every
// source still open is kept.
class CmRecordingConsumer final : public NmToolkit::ImSourceConsumer
{
public:
    using Answer = std::function<NmToolkit::ImData*(const std::string& configuration)>;

    explicit CmRecordingConsumer(Answer answer)
        : m_answer(std::move(answer))
    {
    }

    bool OpenSource(std::string configuration, NmToolkit::ImPlaybackSourceToolkit** toolkit, NmToolkit::ImData** first,
                    bool withPrivacyMask) override
    {
        opened.push_back(configuration);
        withMask.push_back(withPrivacyMask);
        *toolkit = new NmTestSupport::CmScriptedPlaybackSource();
        ++open;
        delete *first;
        *first = m_answer(configuration);
        return *first != nullptr;
    }

    void ReleaseSource(NmToolkit::ImPlaybackSourceToolkit** toolkit) override
    {
        if (*toolkit == nullptr)
            return;
        delete *toolkit;
        *toolkit = nullptr;
        --open;
    }

    std::vector<std::string> opened;
    std::vector<bool> withMask;
    int open = 0;

private:
    Answer m_answer;
};

// A recorded item as the storage delivers it: a media data vector whose data is the whole
// block or packet and whose body is its payload, holding the media items it groups.
class CmTestVector final : public NmToolkit::ImMediaDataVector
{
public:
    CmTestVector(std::vector<uint8_t> bytes, uint64_t headerLength, int64_t begin,
                 std::vector<std::shared_ptr<NmToolkit::ImMediaData>> items = {})
        : m_bytes(std::move(bytes))
        , m_headerLength(headerLength)
        , m_begin(begin)
        , m_items(std::move(items))
    {
    }
    int64_t GetBeginTimeStamp() const override { return m_begin; }
    int64_t GetEndTimeStamp() const override { return m_begin; }
    uint64_t GetDataSize() const override { return m_bytes.size(); }
    const uint8_t* GetDataPointer() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmTestVector(*this); }
    uint64_t GetMediaBodySize() const override { return m_bytes.size() - m_headerLength; }
    const uint8_t* GetMediaBodyPointer() const override { return m_bytes.data() + m_headerLength; }
    std::vector<NmToolkit::ImMediaData*> GetMediaData() const override
    {
        std::vector<NmToolkit::ImMediaData*> items;
        for (const auto& item : m_items)
            items.push_back(item.get());
        return items;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_headerLength;
    int64_t m_begin;
    std::vector<std::shared_ptr<NmToolkit::ImMediaData>> m_items;
};

// A decoded picture of a size and pixel aspect ratio, without samples.
class CmTestPicture final : public NmToolkit::ImImage
{
public:
    CmTestPicture(uint64_t width, uint64_t height, double ratio)
        : m_width(width)
        , m_height(height)
        , m_ratio(ratio)
    {
    }
    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmTestPicture(*this); }
    uint64_t GetMediaBodySize() const override { return 0; }
    const uint8_t* GetMediaBodyPointer() const override { return nullptr; }
    uint32_t GetColorFormat() const override { return 0; }
    uint32_t GetColorSpaceDetail() const override { return 0; }
    double GetPixelAspectRatio() const override { return m_ratio; }
    uint64_t GetWidth() const override { return m_width; }
    uint64_t GetHeight() const override { return m_height; }
    uint64_t GetPlaneWidth(uint32_t) const override { return 0; }
    uint64_t GetPlaneHeight(uint32_t) const override { return 0; }
    uint64_t GetPlaneStride(uint32_t) const override { return 0; }
    const uint8_t* GetPlaneData(uint32_t) const override { return nullptr; }

private:
    uint64_t m_width;
    uint64_t m_height;
    double m_ratio;
};

// Counts only, and logs the clusters and blocks: "cluster T" for each cluster's time, "block
// OFFSET SIZE key FIRST..LAST" for each block with its first and last 16-bit sample, "end" when an element ends, and
// the audio fields of track entries.
class CmLoggingEmitter final : public NmToolkit::CmMatroskaEmitter
{
public:
    CmLoggingEmitter()
        : CmMatroskaEmitter(nullptr)
    {
    }

    void StartCluster() override
    {
        m_inCluster = true;
        CmMatroskaEmitter::StartCluster();
    }
    void WriteTimecode(uint64_t value) override
    {
        Log("cluster " + std::to_string(static_cast<int64_t>(value)));
        CmMatroskaEmitter::WriteTimecode(value);
    }
    void WriteSimpleBlock(uint64_t track, int64_t timeOffset, bool keyFrame, const uint8_t* data,
                          uint64_t size) override
    {
        Log("block " + std::to_string(timeOffset) + " " + std::to_string(size) + (keyFrame ? " key" : "") +
            (size >= 2 ? " " + std::to_string(Sample(data)) + ".." + std::to_string(Sample(data + size - 2)) : ""));
        blocks.emplace_back(data, data + size);
        tracks.push_back(track);
        CmMatroskaEmitter::WriteSimpleBlock(track, timeOffset, keyFrame, data, size);
    }
    void EndElement() override
    {
        if (m_inCluster)
            Log("end");
        m_inCluster = false;
        CmMatroskaEmitter::EndElement();
    }
    void WriteSamplingFrequency(double value) override
    {
        std::ostringstream text;
        text << "frequency " << value;
        Log(text.str());
        CmMatroskaEmitter::WriteSamplingFrequency(value);
    }
    void WriteChannels(uint64_t value) override
    {
        Log("channels " + std::to_string(value));
        CmMatroskaEmitter::WriteChannels(value);
    }
    void WriteBitDepth(uint64_t value) override
    {
        Log("bits " + std::to_string(value));
        CmMatroskaEmitter::WriteBitDepth(value);
    }

    std::string log;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint64_t> tracks;

private:
    void Log(const std::string& line) { log += (log.empty() ? "" : "; ") + line; }
    static int16_t Sample(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

    bool m_inCluster = false;
};
} // namespace NmToolkitTest
