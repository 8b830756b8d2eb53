#pragma once

#include "Platform/MxPeg/MxPEGFrame.h"
#include "Platform/MxPeg/MxmObject.h"
#include "Platform/MxPeg/StreamMemoryBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace mx
{
class IUndecodedMxPEGFrameReceiver
{
public:
    virtual ~IUndecodedMxPEGFrameReceiver() = default;
    virtual void receiveUndecodedFrame(const SmUndecodedMxPEGFrame& frame) = 0;
};

// Reads MxPEG frames from its stream source: each frame a JPEG from SOI to EOI whose COM segment
// "MXM" (tile columns and rows as little-endian 16-bit numbers at bytes 4 and 6 of the comment,
// one bit per 16 x 16 tile from byte 12) marks a delta frame and the tiles its scan carries.
// Quantisation and Huffman tables and the frame header stay in force until a frame replaces
// them, so delta frames may leave them out. Each completed frame goes to the receiver before
// processStreamBytes returns. A frame must lie whole in the bytes given; the rest of a cut frame
// is taken and dropped. One thread at a time.
class MxPEGParser : public mxmObject
{
public:
    void setStreamSource(StreamMemoryBuffer* source) { m_source = source; }
    void setUndecodedFrameReceiver(IUndecodedMxPEGFrameReceiver* receiver) { m_receiver = receiver; }
    void activate() { m_active = true; }

    // Takes up to `count` bytes and stops after the first frame completed in them; returns the
    // bytes taken, 0 when none were left or the frame is malformed (errorState). Throws
    // mxmException without a source.
    int32_t processStreamBytes(int32_t count);
    bool frameCompleted() const { return m_frameCompleted; }
    // The source has no bytes left.
    bool reachedEnd() const { return m_end; }
    bool errorState() const { return m_error; }
    // Forgets the tables, the frame header and the flags.
    void reset();

private:
    // The tables and frame header in force.
    struct SmTables
    {
        std::array<std::vector<uint8_t>, 4> quantisation;
        std::array<std::vector<uint8_t>, 8> huffman;
        uint16_t restartInterval = 0;
        bool hasFrameHeader = false;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<SmMxPEGComponent> components;
    };

    enum class EmParse
    {
        Complete,
        Cut,
        Malformed,
    };

    EmParse ParseFrame(const uint8_t* p, size_t available, size_t& pos, SmTables& tables, SmUndecodedMxPEGFrame& frame);

    StreamMemoryBuffer* m_source = nullptr;
    IUndecodedMxPEGFrameReceiver* m_receiver = nullptr;
    bool m_active = false;
    bool m_frameCompleted = false;
    bool m_end = false;
    bool m_error = false;
    SmTables m_tables;
};
} // namespace mx
