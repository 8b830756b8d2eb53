/*
 * Turns a packet's orientation code and interlacing fields into picture information, with a table
 * lookup for the orientation and a switch for the field layout; values outside either leave the
 * defaults standing.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/FrameInformation.h"

#include "MediaProcessing/Image/ColorFormat.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
namespace
{
// Per orientation code: quarter turns, flipped, mirrored.
struct SmCodeOrientation
{
    uint8_t m_quarterTurns;
    bool m_flipped;
    bool m_mirrored;
};

// Indexed by the code itself, so the order of the rows is fixed: code 8 gives two quarter turns
// and a flip, code 13 one turn with both flip and mirror.
constexpr SmCodeOrientation CodeOrientations[16] = {
    {0, false, false}, {0, true, false},  {0, false, true},  {0, true, true},  //
    {1, false, false}, {2, false, false}, {3, false, false}, {1, true, false}, //
    {2, true, false},  {3, true, false},  {1, false, true},  {2, false, true}, //
    {3, false, true},  {1, true, true},   {2, true, true},   {3, true, true},  //
};
} // namespace

SmFrameInformation ConvertFrameInformation(const NmGenericByteData::CmRawVideoByteDataAccess& access)
{
    SmFrameInformation information;
    if (access.m_orientationCode < 16)
    {
        const SmCodeOrientation& code = CodeOrientations[access.m_orientationCode];
        information.m_orientation.m_quarterTurns = code.m_quarterTurns;
        information.m_orientation.m_flipped = code.m_flipped;
        information.m_orientation.m_mirrored = code.m_mirrored;
    }
    // A progressive packet leaves here with layout 0, whatever its mode says.
    if (!access.m_interlaced)
        return information;
    const bool topFirst = access.m_fieldOrder;
    // Modes 0 and 2 share one layout; mode 1 with the field-order flag set gives
    // TwoFieldsSeparateTopFirst.
    switch (access.m_interlacingMode)
    {
    case 0:
    case 2:
        information.m_interlacing = topFirst ? TwoFieldsInterleavedTopFirst : TwoFieldsInterleavedBottomFirst;
        break;
    case 1: information.m_interlacing = topFirst ? TwoFieldsSeparateTopFirst : TwoFieldsSeparateBottomFirst; break;
    case 3: information.m_interlacing = topFirst ? TopFieldOnly : BottomFieldOnly; break;
    default: break;
    }
    return information;
}
} // namespace NmMediaProcessing
