#pragma once

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/GenericVideo/FrameInfo.h"
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecodingResult.h"
#include "MediaProcessing/Video/ResolutionChecker/ResolutionChecker.h"
#include "MediaProcessing/Video/VideoAdapters/StreamCodecInfo.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmGenericByteData
{
class CmRawVideoByteDataAccess;
}

namespace NmMediaProcessing
{
class CmDxSurface;
class ImVideoAdapter;
class ImVideoDecoder;
class ImVideoLoadBalancer;

// The decoding core of one generic video decoder: it keeps the stream's decoder on the adapter
// the load balancer chooses and moves it without losing pictures. At re-balancing points (every
// key frame of an inter-frame codec, at most once a second for the others, at once after a
// failure or a change of codec or implementation) it asks the balancer; on another answer it
// drains the old decoder into the caller's output of that very call, creates a decoder on the
// new adapter and waits for a key frame. An adapter whose decoders fail four times without a
// picture in between is left out of this stream's placements until new settings come. No lock:
// one thread at a time, the one that drives the generic decoder.
class CmLoadBalancedStream
{
public:
    using Surfaces = std::vector<std::shared_ptr<CmDxSurface>>;
    using Results = std::vector<SmVideoDecodingResult>;

    static constexpr uint32_t FailureLimit = 3;

    // An empty balancer is an integrity error (code 2).
    explicit CmLoadBalancedStream(std::shared_ptr<ImVideoLoadBalancer> balancer);
    virtual ~CmLoadBalancedStream();
    CmLoadBalancedStream(const CmLoadBalancedStream&) = delete;
    CmLoadBalancedStream& operator=(const CmLoadBalancedStream&) = delete;

    // Decodes one frame, appending the pictures it yields (and those drained from a decoder that
    // is replaced) to both lists. True also when the frame was dropped waiting for a key frame;
    // false when it was not decoded or no adapter could be placed.
    bool Decode(const NmGenericByteData::CmRawVideoByteDataAccess& access, SmFrameInfo frameInfo, Surfaces& surfaces,
                Results& results);
    // One more picture from the current decoder without new data; false without a decoder or on
    // a decoding error.
    bool DecodePending(std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result, bool keyFrame);

    uint32_t GetCodec() const { return m_codec; }
    uint32_t GetDecoderImplementation() const { return m_decoderImplementation; }
    const SmVideoDecoderSettings& GetSettings() const { return m_settings; }
    // Settings equal to the current ones change nothing; a new implementation clears the failure
    // history and places the stream afresh at the next Decode.
    void SetSettings(const SmVideoDecoderSettings& settings);
    void Reset();
    // With a decoder: the adapter's name and its device id in decimal; otherwise both untouched.
    void GetAdapterInfo(std::string& name, std::string& deviceId) const;
    bool DecoderQuery() const;
    void SetDecoderMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time);
    bool HasDecoder() const { return m_decoder != nullptr; }

    virtual bool HasResolutionChanged(const NmGenericByteData::CmRawVideoByteDataAccess& access);

private:
    struct SmLuidOrder
    {
        bool operator()(const LUID& a, const LUID& b) const { return LuidLess(a, b); }
    };

    static uint8_t ConvertVideoCodecEnum(uint32_t codec);
    bool ShouldLoadBalance(bool keyFrame, bool codecChanged, bool timerDue, bool adapterFailed) const;
    void LoadBalance(const SmStreamCodecInfo& info, Surfaces& surfaces, Results& results);
    void SetUpNewAdapter(const SmStreamCodecInfo& info, bool force, bool codecChanged, Surfaces& surfaces,
                         Results& results);
    std::shared_ptr<ImVideoAdapter> GetAdapter(const SmStreamCodecInfo& info, const std::vector<LUID>& excluded,
                                               bool force);
    void CreateDecoder();
    bool DoDecode(const uint8_t* data, uint64_t size, SmFrameInfo frameInfo, std::shared_ptr<CmDxSurface>& surface,
                  SmVideoDecodingResult& result);
    void KeepImplementation(const SmVideoDecodingResult& result);
    void Flush(Surfaces& surfaces, Results& results);
    void ReleaseDecoder();
    std::vector<LUID> ExcludedAdapters() const;

    SmVideoDecoderSettings m_settings;
    std::map<LUID, uint32_t, SmLuidOrder> m_adapterFailures;
    std::shared_ptr<ImVideoLoadBalancer> m_balancer;
    std::shared_ptr<ImVideoDecoder> m_decoder;
    std::shared_ptr<ImVideoAdapter> m_adapter;
    uint32_t m_codec = 0;
    bool m_settingsChanged = false;
    uint32_t m_decoderImplementation = 0;
    bool m_seenKeyFrame = false;
    std::optional<NmTimeStamp::CmTimeStamp> m_lastBalanceTime;
    CmResolutionChecker m_resolutionChecker;
    CmConfigReader m_configReader;
    NmTimeStamp::CmTimeSpan m_balanceInterval{0, 0, 0, 1};
};
} // namespace NmMediaProcessing
