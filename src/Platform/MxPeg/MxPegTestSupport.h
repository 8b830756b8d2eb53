/*
 * Stands in for a picture buffer so that the unit tests and the fuzz entry point can run the scan
 * decoder. The unit tests compare the recorded calls, tile positions and counts with the expected
 * ones; the pixels are overwritten tile by tile.
 */
#pragma once

#include "Platform/MxPeg/MxPEGTileReceiver.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A tile receiver that decodes every tile into one scratch tile and records the calls.
namespace mx::NmMxPegTest
{
class CmRecordingTileReceiver : public IMxPEGTileReceiver
{
public:
    bool errorState() const override { return m_error; }
    void setErrorState() override { m_error = true; }
    void setFrameInfo(const mxmFrameInfo& info) override
    {
        m_info = info;
        m_calls.push_back("info");
    }
    void videoResolutionChanged(int32_t width, int32_t height, int32_t format) override
    {
        // Recorded as one text, for example "size 100x75 2", so a test can compare the whole call
        // order at once.
        m_calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                          std::to_string(format));
    }
    void videoFrameStarted() override { m_calls.push_back("start"); }
    void provideVideoTileTargetBuffers(uint32_t x, uint32_t y, uint8_t*& luma, uint32_t& lumaSkip, uint8_t*& cb,
                                       uint32_t& cbSkip, uint8_t*& cr, uint32_t& crSkip) override
    {
        // Positions are noted on request and completions counted apart, so a test can tell whether
        // each requested tile was finished.
        m_tiles.emplace_back(x, y);
        luma = m_luma;
        cb = m_cb;
        cr = m_cr;
        // With no skip the lines are packed, so a tile fills exactly 16 * 16 = 256 luma and 8 * 8
        // = 64 bytes of each chroma.
        lumaSkip = cbSkip = crSkip = 0;
    }
    void videoTileCompleted() override { ++m_completed; }
    uint32_t frameCounter() const override { return 0; }
    void reset() override {}

    mxmFrameInfo m_info;
    std::vector<std::string> m_calls;
    std::vector<std::pair<uint32_t, uint32_t>> m_tiles;
    // Runs on across frames; reset leaves it alone.
    uint32_t m_completed = 0;
    bool m_error = false;
    uint8_t m_luma[256] = {};
    uint8_t m_cb[64] = {};
    uint8_t m_cr[64] = {};
};
} // namespace mx::NmMxPegTest
