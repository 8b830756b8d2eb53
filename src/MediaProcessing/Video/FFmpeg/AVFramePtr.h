#pragma once

#include <memory>

extern "C"
{
#include <libavutil/frame.h>
}

namespace NmMediaProcessing
{
struct SmAVFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// A decoded FFmpeg picture owned by one holder.
using CmAVFramePtr = std::unique_ptr<AVFrame, SmAVFrameDeleter>;
} // namespace NmMediaProcessing
