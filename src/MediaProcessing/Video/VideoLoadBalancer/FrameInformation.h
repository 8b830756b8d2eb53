#pragma once

#include "MediaProcessing/Image/ImageOrientation.h"

#include <cstdint>

namespace NmGenericByteData
{
class CmRawVideoByteDataAccess;
}

namespace NmMediaProcessing
{
// What a decoded picture takes over from the packet it was decoded from: how to show its pixels
// and how its fields are laid out (interlacing_t numbering, 0 progressive).
struct SmFrameInformation
{
    SmImageOrientation m_orientation;
    uint32_t m_interlacing = 0;
};

// The packet's orientation code (0-15; 16 and above leave the default orientation) and its
// interlacing (field mode 0-3 with the field-order flag; any other mode counts as progressive)
// as picture information.
SmFrameInformation ConvertFrameInformation(const NmGenericByteData::CmRawVideoByteDataAccess& access);
} // namespace NmMediaProcessing
