#pragma once

#include "Toolkits/Storage/Matroska/VideoStrategy.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
class CmMatroskaEmitter;
class ImData;
class ImPlaybackSourceToolkit;
class ImSourceConsumer;

// The video track of a Matroska export: it keeps the track's nested source configuration, picks
// the codec strategy from the first recorded item and the picture size from one decoded frame,
// and reads the media through a chain that passes frames of that codec and size unchanged and
// makes JPEG pictures of that size of all others. Those go to a second, MJPEG track.
class CmVideoTrack
{
public:
    explicit CmVideoTrack(ImSourceConsumer* consumer);
    CmVideoTrack(const CmVideoTrack&) = delete;
    CmVideoTrack& operator=(const CmVideoTrack&) = delete;

    // Opens the source twice: to choose the strategy, then to measure the picture.
    void SetConfiguration(const std::string& xml);
    void ChooseStrategy();
    void MeasureVideo();
    // False without a configuration; otherwise what opening the transcoding chain gives.
    bool OpenTranscodingSource(ImPlaybackSourceToolkit** toolkit, ImData** first, bool forceTranscoding,
                               bool removableMasksLifted);
    // Track 1 and, unless the recording is JPEG, track 2; nothing without a configuration.
    // `number` is the next free track number and moves past those written.
    void WriteTrackEntries(CmMatroskaEmitter& emitter, uint64_t& number) const;
    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) const;
    std::string GetCodecName() const;

    // The configurations of the chains the track opens.
    std::string DecoderChain() const;
    std::string TranscodingChain(bool forceTranscoding, bool removableMasksLifted) const;

private:
    void WriteTrackEntry(CmMatroskaEmitter& emitter, uint64_t number, bool transcodedTrack) const;

    ImSourceConsumer* m_consumer;
    std::unique_ptr<ImVideoStrategy> m_strategy;
    std::string m_configuration;
    uint64_t m_width = 1;
    uint64_t m_height = 1;
    double m_pixelAspectRatio = 1.0;
};
} // namespace NmToolkit
