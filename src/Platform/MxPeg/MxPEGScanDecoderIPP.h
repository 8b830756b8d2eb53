#pragma once

#include "Platform/MxPeg/MxPEGFrame.h"
#include "Platform/MxPeg/MxPEGTileReceiver.h"
#include "Platform/MxPeg/MxmObject.h"

#include <memory>

namespace mx
{
// Decodes the tiles a frame carries into the memory its tile receiver provides. The scan of a
// frame holds its tiles' macroblocks one after the other, so it is decoded as a picture whose
// rows are runs of up to 4000 of them (libjpeg, raw YCbCr), each tile then copied to its target.
// Only YCbCr 4:2:0 frames have tiles; the receiver is told every frame's format first and may
// refuse it by throwing. Failures throw mxmException. One thread at a time.
class MxPEGScanDecoderIPP : public mxmObject
{
public:
    MxPEGScanDecoderIPP();
    ~MxPEGScanDecoderIPP() override;
    MxPEGScanDecoderIPP(const MxPEGScanDecoderIPP&) = delete;
    MxPEGScanDecoderIPP& operator=(const MxPEGScanDecoderIPP&) = delete;

    void setTileReceiver(IMxPEGTileReceiver* receiver) { m_receiver = receiver; }
    void decodeFrame(const SmUndecodedMxPEGFrame& frame);

    // libjpeg's state; public only for its callbacks.
    struct SmState;

private:
    IMxPEGTileReceiver* m_receiver = nullptr;
    std::unique_ptr<SmState> m_state;
};
} // namespace mx
