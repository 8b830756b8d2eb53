#pragma once

#include "MediaProcessing/Video/GenericVideo/FrameInfo.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecodingResult.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmDxSurface;
class CmImage;

// Every video decoder, whatever its back end, behind one codec-independent contract. A decoder
// belongs to one caller thread at a time and holds no lock. Its constructor, once its own checks
// pass, counts it in with DecoderCreated of the decoder reporting of the adapter that made it;
// its destructor first counts it out with DecoderDestroyed.
//
// Protocol: one compressed frame per Decode call with its SmFrameInfo; the call resets the result
// first. While m_callAgain is true and m_inputNotConsumed false the caller may call again with
// the same input; m_inputNotConsumed asks for the same input again; a null or empty input drains
// the pictures the decoder holds, until a call produces none. False means the frame could not be
// decoded and the caller drops or rebuilds the decoder; broken invariants are thrown.
class ImVideoDecoder
{
public:
    virtual ~ImVideoDecoder() = default;

    // On m_pictureProduced `surface` holds the picture (from the caller's surface pool or the
    // decoding adapter's), with at least its time stamp and key-frame flag set.
    virtual bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                        SmVideoDecodingResult& result) = 0;
    // The same into a system-memory image; decoders that cannot produce images return false.
    virtual bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                        SmVideoDecodingResult& result) = 0;
    // Forgets all stream state: reference pictures and pictures held for output.
    virtual void Reset() = 0;
    virtual const SmVideoDecoderSettings& GetSettings() = 0;
    // Back ends compare old and new with RequiresRecreation and ScalingDiffers and rebuild what
    // depends on them.
    virtual void SetSettings(const SmVideoDecoderSettings& settings) = 0;
    virtual bool IsNvidiaDecoder() = 0;
    // Whether the image form of Decode works; decoders for which it does follow resolution
    // changes themselves, the others are recreated by their stream.
    virtual bool CanDecodeToImage() = 0;
    // Frames earlier than `time` are decoded but not output.
    virtual void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) = 0;
};
} // namespace NmMediaProcessing
