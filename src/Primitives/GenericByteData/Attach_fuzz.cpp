// Attach every packet class to peer bytes and run each accessor over the view.
#include "Primitives/GenericByteData/PacketFuzzTestSupport.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <vector>

using namespace NmGenericByteData;
using NmGenericByteDataFuzz::RequireInside;

namespace
{
// Aborts, which the fuzzer reports as a crash, when a view that is not empty has no payload or its
// copy differs in size. The ranges of the buffer and the payload go to RequireInside together with
// the bounds of the input. An empty view has nothing to check.
void CheckView(const CmGenericByteData& view, const uint8_t* data, uint64_t size)
{
    if (view.IsEmpty())
        return;
    RequireInside(view.GetBuffer(), view.GetSize(), data, size);
    RequireInside(view.GetPayload(), view.GetPayloadSize(), data, size);
    if (view.GetPayloadSize() == 0)
        std::abort();
    // Copies must hold exactly the view's bytes.
    const CmGenericByteData copy(view);
    if (copy.GetSize() != view.GetSize())
        std::abort();
}

// Swallows CmTimeError alone; another exception leaves the fuzz target and ends the run as a
// finding. A throw also skips the calls that follow it in the same lambda.
template <class F> void IgnoringTimeErrors(F&& f)
{
    try
    {
        f();
    }
    catch (const NmTimeStamp::CmTimeError&)
    {
    }
}
} // namespace

// Lays five classes over one buffer in turn. The setters change that buffer, so a later class sees
// the bytes as the earlier ones left them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize)
{
    // Setters write through views; the fuzzer's own input is read-only.
    std::vector<uint8_t> bytes(input, input + inputSize);
    uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();

    CmGenericByteData base(data, size);
    CheckView(base, data, size);
    // Results are dropped here and below: the calls are made for the memory they touch.
    base.HasValidType();
    base.IsBlock();

    CmGenericAudioStreamDataPacket audio(data, size);
    CheckView(audio, data, size);
    // The getters come before this view's own setters, so they do not just read back values
    // written here.
    IgnoringTimeErrors(
        [&]
        {
            audio.GetTimeStamp();
            audio.GetDuration();
            audio.GetCodec();
            audio.GetPreviousSequenceNumber();
            audio.SetChannelCount(2);
            audio.SetTimeStamp(NmTimeStamp::CmTimeStamp(1));
        });

    CmGenericMetaDataStreamPacket metadata(data, size);
    CheckView(metadata, data, size);
    IgnoringTimeErrors(
        [&]
        {
            metadata.GetTimeStamp();
            metadata.SetMetaDataKind(4);
        });

    CmGenericVideoStreamDataPacket video(data, size);
    CheckView(video, data, size);
    IgnoringTimeErrors(
        [&]
        {
            video.GetFrameTime();
            video.GetSequenceBeginTime();
            bool interlaced = false;
            bool fieldOrder = false;
            uint32_t mode = 0;
            video.GetInterlacing(interlaced, fieldOrder, mode);
            video.SetOrientationCode(6);
        });

    CmGenericVideoByteDataBlock block(data, size);
    CheckView(block, data, size);
    IgnoringTimeErrors(
        [&]
        {
            block.HasValidTimes();
            NmTimeStamp::CmTimeStamp time;
            // Indexes 0 to 2 are tried whatever the image count, which takes in indexes past the
            // end of a smaller block.
            for (uint64_t index = 0; index < 3; ++index)
                block.GetTimeStampForImage(index, time);
            // This asks for the last image; with a count of 0 the unsigned subtraction wraps round
            // to a very large index.
            block.GetTimeStampForImage(block.GetImageCount() - 1u, time);
            block.SetImageWidth(640);
            block.SetEndTimeExclusive(true);
        });
    return 0;
}
