#pragma once

#include "Platform/MxPeg/MxPEGParser.h"
#include "Platform/MxPeg/MxPEGScanDecoderIPP.h"
#include "Platform/MxPeg/MxmObject.h"

#include <cstdint>

namespace mx
{
// Takes the parser's frames, remembers the last one's size and key property (a frame without a
// tile bitmap, or with every bit set, is a key frame) and hands it to the scan decoder when one
// is set.
class UndecodedMxPEGFrameReceiverWrapper : public mxmObject, public IUndecodedMxPEGFrameReceiver
{
public:
    void setScanDecoder(MxPEGScanDecoderIPP* decoder) { m_decoder = decoder; }
    void receiveUndecodedFrame(const SmUndecodedMxPEGFrame& frame) override;
    // False (and 0 x 0) until a frame has been received.
    bool frameSize(int32_t& width, int32_t& height) const;
    bool keyFrameProperty(bool& keyFrame) const;
    // Key frames only are wanted downstream (decoding mode 2); delta frames are still decoded,
    // as the picture they update stays current.
    void setKeyFramesOnly(bool on) { m_keyFramesOnly = on; }
    bool keyFramesOnly() const { return m_keyFramesOnly; }
    void reset();

private:
    MxPEGScanDecoderIPP* m_decoder = nullptr;
    bool m_seen = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_keyFrame = false;
    bool m_keyFramesOnly = false;
};
} // namespace mx
