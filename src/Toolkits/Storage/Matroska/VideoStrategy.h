#pragma once

#include "Toolkits/Framework/Core/MediaData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmToolkit
{
class CmMatroskaEmitter;

// How one recorded video codec goes into a Matroska track: the CodecID and CodecPrivate of its
// track entry, fixed when the strategy is built, and the form of its frames in the blocks.
class ImVideoStrategy
{
public:
    virtual ~ImVideoStrategy() = default;
    // Writes the frame as one SimpleBlock. The codec's conversion applies on track 1; other
    // tracks carry the JPEG frames of a mixed recording and get the media body unchanged.
    virtual void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                            int64_t timeOffset, bool keyFrame) = 0;
    // Empty when the track entry gets no CodecPrivate.
    virtual const std::vector<uint8_t>& GetCodecPrivate() const = 0;
    virtual std::string GetCodecId() const = 0;
    virtual std::string GetCodecName() const = 0;
};

// What every strategy holds: the track entry's codec fields and the short codec name.
class CmVideoStrategyBase : public ImVideoStrategy
{
public:
    const std::vector<uint8_t>& GetCodecPrivate() const override { return m_codecPrivate; }
    std::string GetCodecId() const override { return m_codecId; }
    std::string GetCodecName() const override { return m_codecName; }

protected:
    CmVideoStrategyBase(std::string codecId, std::string codecName)
        : m_codecId(std::move(codecId))
        , m_codecName(std::move(codecName))
    {
    }

    // The frame's media body on a track other than 1, or for a codec kept as recorded.
    static void WriteUnchanged(CmMatroskaEmitter& emitter, const ImMediaData& frame, uint64_t trackNumber,
                               int64_t timeOffset, bool keyFrame);

    std::vector<uint8_t> m_codecPrivate;
    std::string m_codecId;
    std::string m_codecName;
};
} // namespace NmToolkit
