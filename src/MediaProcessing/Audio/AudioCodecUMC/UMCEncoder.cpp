/*
 * Encodes raw audio into one packet, taking at most the configured duration per call. The input is
 * capped first, then EncodeUMCFrame fills a list of pieces, and their bytes are joined in the
 * packet. Consumed input is skipped and the rest stays for the next call, which a return of 1
 * announces.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCEncoder.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <cstring>
#include <list>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t kPieceSize = 65536;

// One piece of output: its bytes and the kit view over them.
struct SmPiece
{
    explicit SmPiece(uint64_t size)
        : bytes(size)
    {
        view.SetBufferPointer(bytes.data(), bytes.size());
    }
    std::vector<uint8_t> bytes;
    UMC::MediaData view;
};
} // namespace

uint32_t CmUMCEncoder::GetFrame(CmRawAudioData& input, NmGenericByteData::CmGenericAudioStreamDataPacket& output,
                                const CmGenericAudioEncodeParameters& parameters)
{
    // The duration's bytes at 8000 frames a second, whatever the rate.
    const int64_t milliseconds = parameters.GetFrameDuration().GetMilliseconds();
    uint64_t surplus = 0;
    if (milliseconds > 0)
    {
        // Eight frames per millisecond times bits / 8 bytes per sample cancel out, leaving
        // milliseconds x channels x bits: 20 ms of 16-bit stereo is 640 bytes.
        const uint64_t limit =
            static_cast<uint64_t>(milliseconds) * input.GetNumberOfChannels() * input.GetBitsPerSample();
        if (input.GetSize() > limit)
        {
            // The tail is only hidden by the smaller size; its bytes must stay in the buffer,
            // since the size is raised again later.
            surplus = input.GetSize() - limit;
            input.SetSize(limit);
        }
    }
    UMC::MediaData in;
    in.SetBufferPointer(input.GetData(), input.GetSize());
    in.SetDataSize(input.GetSize());

    const uint64_t frameSize = parameters.GetFrameSize();
    // List elements do not move when others are added, so each view keeps pointing at its own
    // piece's bytes.
    std::list<SmPiece> pieces;
    // A configured frame size means one piece and one encoder call; otherwise the loop runs until
    // the input is used up.
    pieces.emplace_back(frameSize != 0 ? frameSize : kPieceSize);
    for (;;)
    {
        // A call that succeeded without output leaves its piece to be used again.
        if (pieces.back().view.GetDataSize() > 0)
            pieces.emplace_back(kPieceSize);
        const UMC::Status status = EncodeUMCFrame(&in, &pieces.back().view);
        // Earlier pieces already hold output, so a remainder too short to encode is no error: the
        // unused piece goes and the remainder stays in the input. On the first piece the same
        // status is thrown below.
        if (status == UMC::StsNotEnoughData && pieces.size() >= 2)
        {
            pieces.pop_back();
            break;
        }
        if (status != UMC::StsOk)
        {
            // Nothing has been skipped yet, so this gives the caller the whole input back.
            input.SetSize(input.GetSize() + surplus);
            if (status == UMC::StsNotEnoughData)
                throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame. There is not enough data!",
                                          ErrorCode(EmAudioEncoderErrorCode::NotEnoughData));
            throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame!",
                                      ErrorCode(EmAudioEncoderErrorCode::EncodingFailed));
        }
        if (frameSize != 0 || in.GetDataSize() == 0)
            break;
    }

    uint64_t total = 0;
    for (const SmPiece& piece : pieces)
        total += piece.view.GetDataSize();
    const uint64_t consumed = input.GetSize() - in.GetDataSize();
    if (total > 0)
    {
        if (!output.Allocate(total))
            throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame!",
                                      ErrorCode(EmAudioEncoderErrorCode::EncodingFailed));
        uint8_t* payload = output.GetPayload();
        for (const SmPiece& piece : pieces)
        {
            std::memcpy(payload, piece.view.GetDataPointer(), piece.view.GetDataSize());
            payload += piece.view.GetDataSize();
        }
        const uint64_t bits = input.GetBitsPerSample();
        const uint64_t channels = input.GetNumberOfChannels();
        // Counts samples per channel, and the test avoids dividing by zero: 640 bytes of 16-bit
        // stereo give 640 * 8 / 16 / 2 = 160.
        if (bits != 0 && channels != 0)
            output.SetNumberOfSamples(static_cast<uint32_t>(consumed * 8 / bits / channels));
    }
    // Skipping comes before the surplus is added back: of 1000 bytes capped at 640 and fully
    // consumed, 0 + 360 remain and the result is 1.
    input.Skip(consumed);
    input.SetSize(input.GetSize() + surplus);
    return input.GetSize() > 0 ? 1 : 0;
}
} // namespace NmMediaProcessing
