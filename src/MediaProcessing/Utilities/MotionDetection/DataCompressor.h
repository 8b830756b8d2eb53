#pragma once

#include "MediaProcessing/Utilities/MotionDetection/CompressedData.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cryptopp/zlib.h>

#include <cstdint>

namespace NmMediaProcessing
{
// Turns bytes into one zlib stream (header, deflate data, Adler-32 of the input). A compressor
// is always held by a shared pointer of its concrete class, hence no virtual destructor here.
class ImDataCompressor
{
public:
    // The stream of `length` bytes at `data` in a new block, behind `prefix` bytes left for the
    // caller to fill; size and capacity are prefix + the stream's length. May be called from any
    // thread. Failures of the engine or of the allocation pass to the caller.
    virtual SmCompressedData Compress(uint64_t prefix, const uint8_t* data, uint64_t length) = 0;

protected:
    ~ImDataCompressor() = default;
};

// Deflate level 6, a 32 KiB window, with incompressible data detected. One compression state
// serves every call, so the calls are serialised; each call starts the state afresh and gives an
// independent stream.
class CmDataCompressor final : public ImDataCompressor
{
public:
    CmDataCompressor();
    CmDataCompressor(const CmDataCompressor&) = delete;
    CmDataCompressor& operator=(const CmDataCompressor&) = delete;
    ~CmDataCompressor();

    SmCompressedData Compress(uint64_t prefix, const uint8_t* data, uint64_t length) override;

private:
    CryptoPP::ZlibCompressor m_compressor;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmMediaProcessing
