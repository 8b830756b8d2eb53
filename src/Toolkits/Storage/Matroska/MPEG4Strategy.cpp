#include "Toolkits/Storage/Matroska/MPEG4Strategy.h"

#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <cstring>

namespace NmToolkit
{
namespace
{
constexpr uint8_t VopStartCode[] = {0x00, 0x00, 0x01, 0xB6};

// The offset of the first VOP start code, or size when there is none.
uint64_t FindVop(const uint8_t* data, uint64_t size)
{
    for (uint64_t i = 0; i + sizeof(VopStartCode) <= size; ++i)
        if (std::memcmp(data + i, VopStartCode, sizeof(VopStartCode)) == 0)
            return i;
    return size;
}
} // namespace

CmMPEG4Strategy::CmMPEG4Strategy(const ImMediaData* firstItem)
    : CmVideoStrategyBase("V_MPEG4/ISO/ASP", "mpeg4")
{
    const uint8_t* body = firstItem ? firstItem->GetMediaBodyPointer() : nullptr;
    const uint64_t size = firstItem ? firstItem->GetMediaBodySize() : 0;
    if (size < 5)
        return;
    for (uint64_t i = 0; i <= size - 5; ++i)
    {
        if (std::memcmp(body + i, VopStartCode, sizeof(VopStartCode)) == 0)
        {
            m_headerLength = i;
            return;
        }
        if (body[i] == 0 && body[i + 1] == 0 && (body[i + 2] & 0xFC) == 0x80)
        {
            // A short video header carries no configuration to move out of the frames.
            m_codecPrivate.clear();
            return;
        }
        m_codecPrivate.push_back(body[i]);
    }
    // No start code met: the first size - 4 bytes are taken as the configuration.
}

void CmMPEG4Strategy::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                                 int64_t timeOffset, bool keyFrame)
{
    const uint8_t* body = frame->GetMediaBodyPointer();
    const uint64_t size = frame->GetMediaBodySize();
    uint64_t skip = 0;
    // Each key frame loses the headers in front of its own VOP: a camera may send its VOL only
    // once, or other headers later, so the first item's header length says nothing about them.
    if (trackNumber == 1 && keyFrame && m_headerLength > 0)
    {
        const uint64_t vop = FindVop(body, size);
        skip = vop == size ? 0 : vop;
    }
    emitter.WriteSimpleBlock(trackNumber, timeOffset, keyFrame, body + skip, size - skip);
}
} // namespace NmToolkit
