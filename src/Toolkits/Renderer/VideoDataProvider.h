#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DecoderFrontEnd/RandomAccessVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/StreamSelection.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Framework/PlaybackCache/VideoDataAccessAdapter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace NmToolkit
{
// The search criteria of the provider's searches, and the time that stands for none found.
namespace NmSearch
{
constexpr uint32_t Before = 1;
constexpr uint32_t AtOrBefore = 2;
constexpr uint32_t After = 3;
constexpr uint32_t AtOrAfter = 4;
constexpr NmTimeStamp::CmTimeStamp Earliest = NmTimeStamp::CmTimeStamp::FromTicks(0);
} // namespace NmSearch

// Where the pause and playback queues find recorded video: the moves and reads of the source's
// playback cache and the random-access decoder that turns a time into a picture. Search
// criteria: 0 none, 1 before, 2 at or before, 3 after, 4 at or after. The moves return true when
// the source succeeded; errors of the source pass unchanged. Every operation but HasGapAt,
// CheckCodecChange and GetAdapterDescription is serialised by the provider, so the source
// renderer's thread and the caller's may both use it.
class ImVideoDataProvider
{
public:
    virtual uint32_t GetCodec() = 0;
    virtual uint32_t GetDecoderImplementation() = 0;
    virtual void SetDecoderSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) = 0;
    virtual void UpdateStreamSelection(std::shared_ptr<ImStreamSelection> selection) = 0;
    // A new decoder with the old one's settings: forgets what the old one knew of key frames.
    virtual void RecreateDecoder() = 0;
    // Begin and end in ms since 1970, either order.
    virtual void ClearCache(int64_t begin, int64_t end) = 0;
    virtual void ClearAll() = 0;
    virtual double GetPrefetchSpeed() = 0;
    // 0 stops prefetching.
    virtual void SetPrefetchSpeed(double speed) = 0;
    virtual NmTimeStamp::CmTimeSpan GetFrameSpan(const NmTimeStamp::CmTimeStamp& time) = 0;
    // The decoder's status: 1 a picture, 0 nothing at that time, 2 decoding failed. `mask` is
    // the privacy mask of the picture's time, may be empty.
    virtual uint32_t GetSurface(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria,
                                std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                                std::shared_ptr<ImPrivacyMaskProperty>& mask) = 0;
    // The recorded group of pictures that holds `time`, owned by the caller; null when none.
    virtual void GetDataAt(std::unique_ptr<ImData>& data, const NmTimeStamp::CmTimeStamp& time,
                           std::shared_ptr<ImPrivacyMaskProperty>& mask) = 0;
    // True with `found` set when an image time was found; `found` is left otherwise.
    virtual bool FindTime(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria, NmTimeStamp::CmTimeStamp& found) = 0;
    virtual bool MoveFirst() = 0;
    virtual bool MoveLast() = 0;
    virtual bool MoveNext() = 0;
    virtual bool MovePrevious() = 0;
    virtual bool MoveNextSequence() = 0;
    virtual bool MovePreviousSequence() = 0;
    virtual bool MoveTo(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria) = 0;
    virtual bool GetCurrentDataTime(NmTimeStamp::CmTimeStamp& time) = 0;
    // Whether `time` lies between two recorded images further apart than four frame spans (at
    // least 2 s, at most 59 s).
    virtual bool HasGapAt(const NmTimeStamp::CmTimeStamp& time) = 0;
    // Makes the decoder anew when the stream's codec changed since the last call.
    virtual void CheckCodecChange() = 0;
    virtual void GetAdapterDescription(std::string& name, std::string& pciLocation) = 0;
    virtual ~ImVideoDataProvider() = default;
};
// The pause and playback modes' way to the recording: the source renderer's playback cache, a
// video data adapter over it and the random-access decoder that reads through the adapter, used
// under one re-entrant lock by the source renderer's thread and the caller's.
class CmVideoDataProvider final : public ImVideoDataProvider
{
public:
    // Prefetching stops until a playback starts it; the decoder asks for the decoder
    // `implementation` and works with `decoderOption`.
    CmVideoDataProvider(std::shared_ptr<ImPlaybackCache> cache, uint32_t implementation, uint32_t decoderOption);
    CmVideoDataProvider(const CmVideoDataProvider&) = delete;
    CmVideoDataProvider& operator=(const CmVideoDataProvider&) = delete;
    ~CmVideoDataProvider() override;

    // Search criteria as the decoder's time match.
    static uint32_t TimeMatchFor(uint32_t criteria);

    uint32_t GetCodec() override;
    uint32_t GetDecoderImplementation() override;
    void SetDecoderSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) override;
    void UpdateStreamSelection(std::shared_ptr<ImStreamSelection> selection) override;
    void RecreateDecoder() override;
    void ClearCache(int64_t begin, int64_t end) override;
    void ClearAll() override;
    double GetPrefetchSpeed() override;
    void SetPrefetchSpeed(double speed) override;
    NmTimeStamp::CmTimeSpan GetFrameSpan(const NmTimeStamp::CmTimeStamp& time) override;
    uint32_t GetSurface(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria,
                        std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                        std::shared_ptr<ImPrivacyMaskProperty>& mask) override;
    void GetDataAt(std::unique_ptr<ImData>& data, const NmTimeStamp::CmTimeStamp& time,
                   std::shared_ptr<ImPrivacyMaskProperty>& mask) override;
    bool FindTime(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria, NmTimeStamp::CmTimeStamp& found) override;
    bool MoveFirst() override;
    bool MoveLast() override;
    bool MoveNext() override;
    bool MovePrevious() override;
    bool MoveNextSequence() override;
    bool MovePreviousSequence() override;
    bool MoveTo(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria) override;
    bool GetCurrentDataTime(NmTimeStamp::CmTimeStamp& time) override;
    bool HasGapAt(const NmTimeStamp::CmTimeStamp& time) override;
    void CheckCodecChange() override;
    // The adapter the decoder last decoded on. The composite renderer's thread asks while the
    // source renderer's decodes, so this is a copy taken after each decode, not the decoder.
    void GetAdapterDescription(std::string& name, std::string& pciLocation) override;

private:
    bool Move(ImPlaybackSourceToolkit::move_status_t (ImPlaybackSourceToolkit::*move)());

    uint32_t m_lastCodec = 0;
    NmThread::CmCriticalSection m_lock{"video data provider"};
    std::shared_ptr<ImPlaybackCache> m_cache;
    std::shared_ptr<CmVideoDataAccessAdapter> m_access;
    std::shared_ptr<NmMediaProcessing::CmRandomAccessVideoDecoder> m_decoder;
    std::mutex m_adapterLock;
    std::string m_adapterName;
    std::string m_adapterLocation;
};
} // namespace NmToolkit
