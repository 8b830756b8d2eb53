#pragma once

#include "Platform/MediaSdk/MediaSdk.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The Media SDK's software audio implementation, ours over libavcodec: AAC-LC in ADTS decoded to
// interleaved 16-bit samples, and 16-bit samples encoded to AAC-LC frames (raw or with an ADTS
// header). Sessions come from AudioInit with MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE; each belongs to
// the thread that calls it. A frame is decoded or encoded by the asynchronous call itself, so
// its sync point is complete at once.
namespace NmPlatform
{
// The audio entries of the default call table.
void FillAudioCalls(SmMediaSdkCalls& calls);

// The audio calls the seam can script.
enum class EmMediaSdkAudioCall
{
    Init,
    SyncOperation,
    DecodeHeader,
    DecodeQuery,
    DecodeQueryIOSize,
    DecodeInit,
    DecodeReset,
    DecodeFrameAsync,
    EncodeQueryIOSize,
    EncodeInit,
    EncodeFrameAsync,
};

// Makes the next `count` calls of `call` answer `status` without doing anything.
class CmMediaSdkAudioSeam
{
public:
    static void Inject(EmMediaSdkAudioCall call, mfxStatus status, uint32_t count);
    static void Clear();
};

using CmMediaSdkAudioSeamScope = CmSeamScope<CmMediaSdkAudioSeam>;
} // namespace NmPlatform
