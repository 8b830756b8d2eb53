#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// What the live-stream elements need to know of an item's body, read as a generic byte-data
// packet: whether it holds coded video (a bare JPEG, a video block, a video stream packet or a
// multi packet with one) and whether that video decodes by itself. A body that fails the strict
// checks of the raw video access holds no video.
enum class EmCodedVideo
{
    None,
    KeyFrame,
    DeltaFrame
};

EmCodedVideo ReadCodedVideo(const ImData& item);
// The body is an audio stream packet.
bool IsAudioPacket(const ImData& item);
} // namespace NmToolkit
