/*
 * Replaces the decoder, the balancer and the coded frame around a stream under test, so that a
 * test decides what each answers and reads back what it was asked. The decoder queues frame ids
 * and releases them in order of arrival, while the balancer searches its preference list afresh at
 * every question, so editing that list between frames is enough to move a stream. Scripts and
 * records are public members that tests set and read directly.
 */
#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "TestSupport/FakeVideoAdapter.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmTestSupport
{
// A decoder that outputs each frame's picture `delay` calls after the frame (a picture is only its
// frame id; the surface stays empty), fails the frame ids a test names, and records what it was
// asked. Draining gives the held pictures one by one.
class CmScriptedVideoDecoder : public NmMediaProcessing::ImVideoDecoder
{
public:
    explicit CmScriptedVideoDecoder(uint32_t delay = 1, bool canDecodeToImage = true, uint32_t implementation = 7)
        : m_delay(delay)
        , m_canDecodeToImage(canDecodeToImage)
        , m_implementation(implementation)
    {
    }

    bool Decode(const uint8_t* data, uint64_t, NmMediaProcessing::SmFrameInfo frame,
                std::shared_ptr<NmMediaProcessing::CmDxSurface>&,
                NmMediaProcessing::SmVideoDecodingResult& result) override
    {
        result.Reset();
        result.m_decoderImplementation = m_implementation;
        // No data means drain. Each held picture comes with both flags set; once the queue is
        // empty the call still succeeds, but the result keeps its reset state apart from the
        // implementation.
        if (data == nullptr)
        {
            ++m_drainCalls;
            if (m_held.empty())
                return true;
            Output(result);
            result.m_callAgain = true;
            result.m_inputNotConsumed = true;
            return true;
        }
        m_decoded.push_back(frame.m_frameId);
        // The id is recorded before this test and queued after it, so a failed frame shows up in
        // m_decoded but never yields a picture.
        if (m_failing.contains(frame.m_frameId))
            return false;
        m_held.push_back(frame.m_frameId);
        // With a delay of 2, frames 1 and 2 give nothing and frame 3 gives picture 1. With 0 a
        // frame gives its own picture at once.
        if (m_held.size() > m_delay)
            Output(result);
        return true;
    }
    bool Decode(const uint8_t*, uint64_t, NmMediaProcessing::SmFrameInfo, NmMediaProcessing::CmImage&,
                NmMediaProcessing::SmVideoDecodingResult&) override
    {
        return false;
    }
    void Reset() override { ++m_resets; }
    // Needs an earlier SetSettings, since back() of an empty vector is undefined.
    const NmMediaProcessing::SmVideoDecoderSettings& GetSettings() override { return m_settings.back(); }
    void SetSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) override
    {
        // Appended rather than replaced, so tests can count how often settings arrived as well as
        // read the latest.
        m_settings.push_back(settings);
    }
    bool IsNvidiaDecoder() override { return m_implementation == 6; }
    bool CanDecodeToImage() override { return m_canDecodeToImage; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override { m_minimumOutputTime = time; }

    std::set<uint32_t> m_failing;
    std::vector<uint32_t> m_decoded; // frame ids given with data, failed ones too
    std::vector<NmMediaProcessing::SmVideoDecoderSettings> m_settings;
    uint32_t m_drainCalls = 0;
    uint32_t m_resets = 0;
    NmTimeStamp::CmTimeStamp m_minimumOutputTime;

private:
    // Needs a non-empty queue. The drain flags are left to the caller, because a picture released
    // by a frame with data must not carry them.
    void Output(NmMediaProcessing::SmVideoDecodingResult& result)
    {
        result.m_frameId = m_held.front();
        result.m_pictureProduced = true;
        m_held.pop_front();
    }

    const uint32_t m_delay;
    const bool m_canDecodeToImage;
    const uint32_t m_implementation;
    std::deque<uint32_t> m_held;
};

// A balancer that places every stream on the first adapter of its preference list that is not
// excluded, and records each question.
class CmScriptedLoadBalancer : public NmMediaProcessing::ImVideoLoadBalancer
{
public:
    // One recorded question. Both balancer methods fill it by position, so the order of the
    // members must match their initializer lists.
    struct SmQuestion
    {
        bool m_assign = false;
        uint32_t m_codec = 0;
        NmMediaProcessing::SmResolution m_resolution;
        std::vector<NmMediaProcessing::LUID> m_excluded;
        bool m_force = false;
        uint32_t m_implementation = 0;
    };

    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> GetMainDisplayAdapter() override { return m_mainDisplay; }
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> GetDefaultAdapter() override { return nullptr; }
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> GetSoftwareAdapter() override { return nullptr; }
    // The current adapter is ignored and `force` is only recorded: the answer depends on the
    // preference and exclusion lists alone.
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> ReconsiderAdapter(
        NmMediaProcessing::SmStreamCodecInfo info, const std::vector<NmMediaProcessing::LUID>& excluded,
        std::shared_ptr<NmMediaProcessing::ImVideoAdapter>, bool force,
        const NmMediaProcessing::SmVideoDecoderSettings& settings) override
    {
        m_questions.push_back(
            {false, info.m_codec, info.m_resolution, excluded, force, settings.m_decoderImplementation});
        return First(excluded);
    }
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> AssignAdapter(NmMediaProcessing::SmStreamCodecInfo info,
                                                                     uint32_t implementation, bool, bool) override
    {
        // An assignment carries no exclusions and no force, so these are stored as empty and
        // false, and the first preferred adapter wins.
        m_questions.push_back({true, info.m_codec, info.m_resolution, {}, false, implementation});
        return First({});
    }

    std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>> m_preference;
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> m_mainDisplay;
    std::vector<SmQuestion> m_questions;

private:
    // With two preferred adapters and the first one's LUID excluded, the second is returned. An
    // empty list, or one that is excluded entirely, gives null.
    std::shared_ptr<NmMediaProcessing::ImVideoAdapter> First(const std::vector<NmMediaProcessing::LUID>& excluded)
    {
        for (const auto& adapter : m_preference)
        {
            bool skipped = false;
            for (const auto& luid : excluded)
                skipped = skipped || NmMediaProcessing::LuidEquals(luid, adapter->GetLuid());
            if (!skipped)
                return adapter;
        }
        return nullptr;
    }
};

// A coded frame as the stream reads it: codec, payload and picture information, with no packet
// behind it.
class CmVideoFrame
{
public:
    // m_access is constructed from m_empty, so m_empty has to stay declared before it.
    CmVideoFrame(uint32_t codec, const uint8_t* data, uint64_t size)
        : m_access(m_empty, true)
    {
        m_access.m_codec = codec;
        // Only the pointer is stored, so the bytes must outlive the frame.
        m_access.m_payload = data;
        m_access.m_payloadSize = size;
    }
    CmVideoFrame(const CmVideoFrame&) = delete;
    CmVideoFrame& operator=(const CmVideoFrame&) = delete;

    // The reference is into this object. From a temporary frame it is valid until the end of the
    // full expression, which is long enough for one Decode call.
    NmGenericByteData::CmRawVideoByteDataAccess& Access() { return m_access; }

private:
    NmGenericByteData::CmGenericByteData m_empty;
    NmGenericByteData::CmRawVideoByteDataAccess m_access;
};
} // namespace NmTestSupport
