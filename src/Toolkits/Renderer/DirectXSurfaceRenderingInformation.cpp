/*
 * Turns stored rendering fields into what callers read: a codec number becomes a display name, and
 * rectangles and sizes are spread over reference parameters.
 */
#include "Toolkits/Renderer/DirectXSurfaceRenderingInformation.h"

#include <map>

namespace NmToolkit
{
namespace
{
void Unpack(const SmRenderRect& rect, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    left = rect.left;
    top = rect.top;
    right = rect.right;
    bottom = rect.bottom;
}
} // namespace

std::string RenderedCodecName(uint32_t codec)
{
    // Built on the first call and then only read; C++ guarantees that concurrent first calls
    // initialise it once. The numbers jump from 15 to 128, so the lookup goes by key, not by
    // position.
    static const std::map<uint32_t, std::string> names = {
        {1, "JPEG"},
        {2, "MPEG-1"},
        {3, "MPEG-2"},
        {4, "MPEG-4"},
        {5, "MPEG-4 Short-Header mode"},
        {6, "MPEG-4 Advanced Simple Profile (ASP)"},
        {7, "H.263"},
        {8, "JPEG2000"},
        {9, "H.263++"},
        {10, "H.264"},
        {11, "MPEG-4 Simple Profile (SP)"},
        {12, "MS VC-1"},
        {13, "H.261"},
        {14, "H.265"},
        {15, "AV1"},
        {128, "Mobotix MxPEG"},
    };
    // find leaves the map as it is, where operator[] would not compile on a const map. Codec 0,
    // the default of the fields, has no entry and gives "Unknown".
    const auto found = names.find(codec);
    return found == names.end() ? "Unknown" : found->second;
}

void CmDirectXSurfaceRenderingInformation::GetSurfaceSize(uint64_t& width, uint64_t& height) const
{
    width = m_fields.surfaceWidth;
    height = m_fields.surfaceHeight;
}

void CmDirectXSurfaceRenderingInformation::GetDrawnRect(int32_t& left, int32_t& top, int32_t& right,
                                                        int32_t& bottom) const
{
    Unpack(m_fields.drawn, left, top, right, bottom);
}

void CmDirectXSurfaceRenderingInformation::GetDestinationRect(int32_t& left, int32_t& top, int32_t& right,
                                                              int32_t& bottom) const
{
    Unpack(m_fields.destination, left, top, right, bottom);
}
} // namespace NmToolkit
