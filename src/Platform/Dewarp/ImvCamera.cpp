/*
 * Dewarps pictures through a lookup table and converts between picture points and pan, tilt and
 * zoom. Setters check their arguments and raise a generation number; Dewarp compares it with the
 * one the table was made for and rebuilds only on a difference. The table, the mesh and the point
 * queries all take their geometry from View, so they agree with each other. Video parameters must
 * be set before any of these three can work.
 */
#include "Platform/Dewarp/ImvCamera.h"

#include "Platform/Dewarp/DewarpFaults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using NmPlatform::CmDewarpFaults;
using NmPlatform::CmFisheyeView;
using NmPlatform::EmDewarpCall;
using NmPlatform::SmDirection;

namespace
{
// Marks a table entry whose direction the lens does not see; Sample writes zero bytes for it. Fits
// uses the same value as its size limit.
constexpr uint32_t Outside = UINT32_MAX;
constexpr double Radians = std::numbers::pi / 180.0;

struct SmRange
{
    float low;
    float high;
};

// A ceiling or ground lens sees all the way round its axis, so its pan takes a full turn.
SmRange PanRange(unsigned int mount)
{
    return mount == 0 ? SmRange{-90.0f, 90.0f} : SmRange{-180.0f, 180.0f};
}

SmRange TiltRange(unsigned int mount)
{
    if (mount == 0)
        return {-90.0f, 90.0f};
    // Both ranges run between the lens's axis at 0 and the horizon.
    return mount == 1 ? SmRange{0.0f, 90.0f} : SmRange{-90.0f, 0.0f};
}
} // namespace

IMV_CameraInterface::IMV_CameraInterface() = default;
IMV_CameraInterface::~IMV_CameraInterface() = default;

unsigned int IMV_CameraInterface::BytesPerPixel(unsigned int colourCode)
{
    // Exactly one of 256 and 512 must be set, with nothing above them: 260 is 3-byte top-down and
    // 533 is 4-byte bottom-up, while 4 and 772 answer 0.
    if ((colourCode & ~0x3FFu) != 0 || ((colourCode & 0x300u) != 256 && (colourCode & 0x300u) != 512))
        return 0;
    switch (colourCode & 0xFFu)
    {
    case 4: return 3;
    case 5:
    case 21: return 4;
    default: return 0;
    }
}

// A buffer the model can address: a picture of at least 2 x 2 inside its rows, offsets within
// 32 bits.
bool IMV_CameraInterface::Fits(const IMV_Buffer& buffer, unsigned int bytesPerPixel)
{
    // Bilinear sampling reads a right and a lower neighbour, and BuildSampleMap subtracts 2 from
    // these unsigned sizes, which would wrap below 2. Nothing in the model applies offsets, so a
    // buffer with one is refused.
    return buffer.frameWidth >= 2 && buffer.frameHeight >= 2 && buffer.frameWidth <= buffer.width &&
           buffer.frameHeight <= buffer.height && buffer.offsetX == 0 && buffer.offsetY == 0 &&
           uint64_t{buffer.width} * buffer.height * bytesPerPixel < uint64_t{Outside};
}

unsigned int IMV_CameraInterface::SetLens(const char* lens)
{
    // Asked before any check, so a call with bad arguments is counted too, and an injected failure
    // leaves the camera as it was.
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::SetLens))
        return injected;
    if (lens == nullptr)
        return IMV_BadArgument;
    // The stars are compared literally and are no pattern.
    const bool generic = std::strcmp(lens, "E0***") == 0;
    if (!generic && std::strcmp(lens, "A0IFV") != 0)
        return IMV_UnknownLens;
    m_genericLens = generic;
    m_lensSet = true;
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::SetFoV(float degrees)
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::SetFoV))
        return injected;
    // Negating the whole test refuses NaN as well, since its comparisons are false.
    if (!(degrees > 0.0f && degrees <= 360.0f))
        return IMV_BadArgument;
    // Kept even while the other lens is chosen, so SetFoV and SetLens may come in either order.
    m_genericFieldOfView = degrees;
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::SetVideoParams(const IMV_Buffer* input, const IMV_Buffer* output,
                                                 unsigned int colourCode, unsigned int viewType, unsigned int mount)
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::SetVideoParams))
        return injected;
    const unsigned int bytes = BytesPerPixel(colourCode);
    if (!m_lensSet)
        return IMV_NotReady;
    // An unknown colour code gives 0 bytes, which must be refused before Fits is asked: its size
    // limit would then pass a buffer of any size.
    if (input == nullptr || output == nullptr || bytes == 0 || viewType > 2 || mount > 2 || !Fits(*input, bytes) ||
        !Fits(*output, bytes))
        return IMV_BadArgument;
    m_input = input;
    m_output = output;
    m_colourCode = colourCode;
    m_mount = mount;
    m_parametersSet = true;
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::SetInputVideoParams(const IMV_Buffer* input)
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::SetInputVideoParams))
        return injected;
    // The pixel size comes from the colour code SetVideoParams stored, so a buffer cannot be
    // measured before that call.
    if (!m_parametersSet)
        return IMV_NotReady;
    if (input == nullptr || !Fits(*input, BytesPerPixel(m_colourCode)))
        return IMV_BadArgument;
    m_input = input;
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::SetOutputVideoParams(const IMV_Buffer* output)
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::SetOutputVideoParams))
        return injected;
    if (!m_parametersSet)
        return IMV_NotReady;
    if (output == nullptr || !Fits(*output, BytesPerPixel(m_colourCode)))
        return IMV_BadArgument;
    m_output = output;
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::SetZoomLimits(float minimum, float maximum)
{
    // The margin lets a maximum of 180 pass the strict comparison.
    if (!(minimum > 0.0f && minimum <= maximum && maximum < 180.0f + 1e-3f))
        return IMV_BadArgument;
    m_zoomMinimum = minimum;
    m_zoomMaximum = maximum;
    // Keeps stored positions inside the new limits: 20 to 60 turns a starting zoom of 90 into 60.
    for (SmPosition& position : m_positions)
        position.zoom = std::clamp(position.zoom, minimum, maximum);
    ++m_generation;
    return 0;
}

unsigned int IMV_CameraInterface::GetZoomLimits(float* minimum, float* maximum) const
{
    if (minimum == nullptr || maximum == nullptr)
        return IMV_BadArgument;
    *minimum = m_zoomMinimum;
    *maximum = m_zoomMaximum;
    return 0;
}

unsigned int IMV_CameraInterface::SetPosition(float* pan, float* tilt, float* zoom, int, int view)
{
    // NaN has to be stopped here because std::clamp would not bring it into range.
    if (pan == nullptr || tilt == nullptr || zoom == nullptr || view < 1 || view > 4 || !std::isfinite(*pan) ||
        !std::isfinite(*tilt) || !std::isfinite(*zoom))
        return IMV_BadArgument;
    // Pan stops at its limit and does not wrap: on a ceiling mount with the starting zoom limits,
    // 200, 120 and 0.5 come back as 180, 90 and 1.
    const SmRange pans = PanRange(m_mount);
    const SmRange tilts = TiltRange(m_mount);
    *pan = std::clamp(*pan, pans.low, pans.high);
    *tilt = std::clamp(*tilt, tilts.low, tilts.high);
    *zoom = std::clamp(*zoom, m_zoomMinimum, m_zoomMaximum);
    m_positions[view - 1] = {*pan, *tilt, *zoom};
    ++m_generation;
    return 0;
}

// Built from the current settings on each call, so no copy has to follow the setters. It reads
// through m_input and m_output, so callers check IsReady first.
CmFisheyeView IMV_CameraInterface::View(int view) const
{
    NmPlatform::SmFisheyeLens lens;
    // The circle reaches the centres of the shorter side's outermost pixels.
    lens.centreX = (m_input->frameWidth - 1) / 2.0;
    lens.centreY = (m_input->frameHeight - 1) / 2.0;
    // A 1280 x 720 input gives centre (639.5, 359.5) and radius 359.5, so the circle runs from row
    // 0 to row 719.
    lens.radius = (std::min(m_input->frameWidth, m_input->frameHeight) - 1) / 2.0;
    lens.halfAngle = (m_genericLens ? m_genericFieldOfView : 180.0) * Radians / 2.0;
    lens.mount = m_mount;
    // An index outside 1 to 4 takes the nearest view, so the array is not overrun.
    const SmPosition& position = m_positions[std::clamp(view, 1, 4) - 1];
    return CmFisheyeView(lens, position.pan, position.tilt, position.zoom, m_output->frameWidth, m_output->frameHeight);
}

// Does the trigonometry once per change, so that drawing a frame only reads the table. Entries are
// in top-down row order whatever the output's direction; DewarpRows does the flipping.
void IMV_CameraInterface::BuildSampleMap()
{
    const CmFisheyeView view = View(1);
    const uint32_t width = m_output->frameWidth;
    const uint32_t height = m_output->frameHeight;
    const double lastX = m_input->frameWidth - 1.0;
    const double lastY = m_input->frameHeight - 1.0;
    const unsigned int bytes = BytesPerPixel(m_colourCode);
    m_map.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            double u = 0.0, v = 0.0;
            SmSample& sample = m_map[size_t{y} * width + x];
            // Output coordinates start at a pixel's corner, so the half aims through its centre.
            if (!view.Lens().ToPicture(view.Through(x + 0.5, y + 0.5), u, v))
            {
                sample = {Outside, 0, 0};
                continue;
            }
            // The edges repeat outwards.
            u = std::clamp(u, 0.0, lastX);
            v = std::clamp(v, 0.0, lastY);
            // Stops one short of the last column so that a right neighbour exists: in a 1280-wide
            // frame u = 1279 gives left 1278 and weight 256, which is the last pixel alone.
            const auto left = std::min(static_cast<uint32_t>(u), m_input->frameWidth - 2);
            const auto top = std::min(static_cast<uint32_t>(v), m_input->frameHeight - 2);
            // Rows lie width pixels apart in memory, which may be more than frameWidth.
            sample.offset = (top * m_input->width + left) * bytes;
            // Weights are in 256ths, 0.25 being 64; the full 256 would not fit in a byte.
            sample.weightX = static_cast<uint16_t>(std::lround((u - left) * 256.0));
            sample.weightY = static_cast<uint16_t>(std::lround((v - top) * 256.0));
        }
    m_mapGeneration = m_generation;
    // Copies, because the caller can edit its descriptions in place without a setter raising the
    // generation; Dewarp compares against these.
    m_mapInput = *m_input;
    m_mapOutput = *m_output;
}

namespace
{
// The entry type is private to the camera and cannot be named here, hence auto.
template <unsigned int Bytes> void Sample(const uint8_t* input, size_t inputStride, const auto& sample, uint8_t* out)
{
    if (sample.offset == Outside)
    {
        std::memset(out, 0, Bytes);
        return;
    }
    const uint8_t* a = input + sample.offset;
    const uint8_t* c = a + inputStride;
    const uint32_t wx = sample.weightX, wy = sample.weightY;
    for (unsigned int i = 0; i < Bytes; ++i)
    {
        const uint32_t top = a[i] * (256 - wx) + a[i + Bytes] * wx;
        const uint32_t bottom = c[i] * (256 - wx) + c[i + Bytes] * wx;
        // The two blends scale the value by 65536, and 32768 rounds it to nearest. Pixels 100 and
        // 200 with wx = 64 give top = 32000, which is 125 times 256. The largest sum, 255 * 65536
        // + 32768, fits in 32 bits.
        out[i] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
}

template <unsigned int Bytes>
void DewarpRows(const uint8_t* input, size_t inputStride, const auto& map, uint32_t width, uint32_t height,
                uint8_t* output, size_t outputStride, bool bottomUp)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        // Bottom-up, picture row 0 of a 480-row frame goes to memory row 479. Bytes past the
        // frame's width in a row are left alone.
        uint8_t* row = output + (bottomUp ? height - 1 - y : y) * outputStride;
        const auto* samples = map.data() + size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x)
            Sample<Bytes>(input, inputStride, samples[x], row + x * Bytes);
    }
}
} // namespace

unsigned int IMV_CameraInterface::Update()
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::Update))
        return injected;
    // The flat-surface camera's Update asks the seam itself and then calls Dewarp, so asking
    // inside Dewarp would count twice.
    return Dewarp();
}

namespace
{
bool SameShape(const IMV_Buffer& a, const IMV_Buffer& b)
{
    // The pixel pointer is left out because the table holds offsets, not addresses: a new frame
    // elsewhere in memory can use the same table.
    return a.width == b.width && a.height == b.height && a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight;
}
} // namespace

unsigned int IMV_CameraInterface::Dewarp()
{
    if (!IsReady())
        return IMV_NotReady;
    const unsigned int bytes = BytesPerPixel(m_colourCode);
    // Checked again for each frame, since the descriptions belong to the caller and may have
    // changed after the setter accepted them.
    if (m_input->data == nullptr || m_output->data == nullptr || !Fits(*m_input, bytes) || !Fits(*m_output, bytes))
        return IMV_BadArgument;
    // The map's generation starts at 0 and the camera's at 1, so the first frame builds the table.
    if (m_mapGeneration != m_generation || !SameShape(m_mapInput, *m_input) || !SameShape(m_mapOutput, *m_output))
        BuildSampleMap();
    const size_t inputStride = size_t{m_input->width} * bytes;
    const size_t outputStride = size_t{m_output->width} * bytes;
    // SetVideoParams accepts only colour codes of 3 or 4 bytes, so the other branch means 4.
    if (bytes == 3)
        DewarpRows<3>(m_input->data, inputStride, m_map, m_output->frameWidth, m_output->frameHeight, m_output->data,
                      outputStride, FlipsOutput());
    else
        DewarpRows<4>(m_input->data, inputStride, m_map, m_output->frameWidth, m_output->frameHeight, m_output->data,
                      outputStride, FlipsOutput());
    return 0;
}

unsigned int IMV_CameraInterface::GetPositionFromInputVideoPoint(int x, int y, float* pan, float* tilt) const
{
    if (pan == nullptr || tilt == nullptr)
        return IMV_BadArgument;
    if (!IsReady())
        return IMV_NotReady;
    SmDirection direction;
    // The lens is the same for each view, so view 1 serves. Input coordinates count from pixel
    // centres, so no half is added.
    if (!View(1).Lens().FromPicture(x, y, direction))
        return IMV_OutsideImage;
    double p = 0.0, t = 0.0;
    CmFisheyeView::AnglesOf(direction, m_mount, p, t);
    *pan = static_cast<float>(p);
    *tilt = static_cast<float>(t);
    return 0;
}

unsigned int IMV_CameraInterface::GetOutputVideoPointFromPosition(float pan, float tilt, float* x, float* y,
                                                                  int view) const
{
    if (x == nullptr || y == nullptr || view < 1 || view > 4)
        return IMV_BadArgument;
    if (!IsReady())
        return IMV_NotReady;
    double ox = 0.0, oy = 0.0;
    // A direction ahead of the view but beyond the frame's edge still succeeds, with coordinates
    // outside the frame. In a bottom-up output 480 high, 100 from the top is answered as 380.
    if (!View(view).Project(CmFisheyeView::DirectionOf(pan, tilt, m_mount), ox, oy))
        return IMV_OutsideImage;
    *x = static_cast<float>(ox);
    *y = static_cast<float>(FlipsOutput() ? m_output->frameHeight - oy : oy);
    return 0;
}

// Aims at the mean direction of the points, then widens the zoom until the farthest one fits. The
// results are written last, so a refusal leaves them untouched. The zoom is not held to the
// limits: a single point gives about 0, which SetPosition raises to the minimum.
unsigned int IMV_CameraInterface::PolygonPosition(const std::vector<SmDirection>& directions, float* pan, float* tilt,
                                                  float* zoom) const
{
    // A default SmDirection has z = 1, which would pull the sum ahead.
    SmDirection centre{0.0, 0.0, 0.0};
    for (const SmDirection& d : directions)
    {
        // Directions from Through grow longer towards the edges; unscaled, outer points would
        // weigh more.
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        centre = {centre.x + d.x / length, centre.y + d.y / length, centre.z + d.z / length};
    }
    double p = 0.0, t = 0.0;
    CmFisheyeView::AnglesOf(centre, m_mount, p, t);
    // The narrowest view about the centre that holds every point, at the output's aspect: a view
    // of focal length 1 gives each point's tangents, the vertical one scaled to a horizontal one.
    const double aspect = double(m_output->frameWidth) / m_output->frameHeight;
    // Zoom 90 and width 2 give focal length 2 / 2 / tan(45) = 1, with the view's centre at (1, 1 /
    // aspect).
    const CmFisheyeView unit(View(1).Lens(), p, t, 90.0, 2.0, 2.0 / aspect);
    double half = 0.0;
    for (const SmDirection& d : directions)
    {
        double x = 0.0, y = 0.0;
        // A point 90 degrees or more from the centre fits in no flat view.
        if (!unit.Project(d, x, y))
            return IMV_OutsideImage;
        // At 16:9 a vertical tangent of 0.5 needs a horizontal one of 0.889. A half of 1 means
        // zoom 90.
        half = std::max({half, std::abs(x - 1.0), std::abs(y - 1.0 / aspect) * aspect});
    }
    *pan = static_cast<float>(p);
    *tilt = static_cast<float>(t);
    *zoom = static_cast<float>(2.0 * std::atan(half) / Radians);
    return 0;
}

unsigned int IMV_CameraInterface::GetPositionFromInputVideoPolygon(int count, const int* xs, const int* ys, float* pan,
                                                                   float* tilt, float* zoom) const
{
    // An empty polygon has no centre, and a negative count would become a huge vector size.
    if (count < 1 || xs == nullptr || ys == nullptr || pan == nullptr || tilt == nullptr || zoom == nullptr)
        return IMV_BadArgument;
    if (!IsReady())
        return IMV_NotReady;
    std::vector<SmDirection> directions(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!View(1).Lens().FromPicture(xs[i], ys[i], directions[static_cast<size_t>(i)]))
            return IMV_OutsideImage;
    return PolygonPosition(directions, pan, tilt, zoom);
}

unsigned int IMV_CameraInterface::GetPositionFromOutputVideoPolygon(int count, const int* xs, const int* ys, float* pan,
                                                                    float* tilt, float* zoom) const
{
    if (count < 1 || xs == nullptr || ys == nullptr || pan == nullptr || tilt == nullptr || zoom == nullptr)
        return IMV_BadArgument;
    if (!IsReady())
        return IMV_NotReady;
    const CmFisheyeView view = View(1);
    std::vector<SmDirection> directions;
    for (int i = 0; i < count; ++i)
    {
        // Through counts y from the top. The height is unsigned, so without the cast to double a
        // point beyond the frame would wrap.
        const double y = FlipsOutput() ? m_output->frameHeight - double(ys[i]) : double(ys[i]);
        // Output points are not held to the image circle, unlike those of an input polygon.
        directions.push_back(view.Through(xs[i], y));
    }
    return PolygonPosition(directions, pan, tilt, zoom);
}

unsigned int IMV_CameraFlatSurfaceInterface::Update()
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::Update))
        return injected;
    // IsReady must come first, because Output reads through a pointer that is null until the video
    // parameters are set. A camera that is not ready goes on to Dewarp, which answers
    // IMV_NotReady.
    if (IsReady() && Output().data == nullptr)
        return 0;
    return Dewarp();
}

unsigned int IMV_CameraFlatSurfaceInterface::GetFlatSurfaceModel(int, int* vertexCount, const float** positions,
                                                                 const float** textureCoordinates)
{
    if (const unsigned int injected = CmDewarpFaults::Take(EmDewarpCall::GetFlatSurfaceModel))
        return injected;
    if (vertexCount == nullptr || positions == nullptr || textureCoordinates == nullptr)
        return IMV_BadArgument;
    if (!IsReady())
        return IMV_NotReady;
    uint32_t columns = 0, rows = 0;
    CmDewarpFaults::MeshDensity(columns, rows);
    // Counts six vertices a cell against half of INT32_MAX, as each vertex takes two floats. The
    // default 32 x 24 cells give 4608 vertices.
    if (columns == 0 || rows == 0 || uint64_t{columns} * rows * 6 > uint64_t{INT32_MAX} / 2)
        return IMV_BadArgument;
    const CmFisheyeView view = View(1);
    const double width = Output().frameWidth;
    const double height = Output().frameHeight;
    // These are this class's own vertex floats; the base class has a private member of the same
    // name for pan, tilt and zoom. Refilling them ends the use of pointers handed out earlier.
    m_positions.clear();
    m_textureCoordinates.clear();
    const auto corner = [&](uint32_t column, uint32_t row)
    {
        // Neighbouring cells work out a shared corner from the same column and row, so their edges
        // meet without gaps.
        const double x = width * column / columns;
        const double y = height * row / rows;
        double u = 0.0, v = 0.0;
        // The answer is ignored, so a corner outside the lens's angle still gets a vertex and the
        // vertex count depends on the density alone.
        view.Lens().ToPicture(view.Through(x, y), u, v);
        m_positions.push_back(static_cast<float>(x));
        m_positions.push_back(static_cast<float>(FlipsOutput() ? height - y : y));
        // Texture coordinates count from the first pixel's corner, the model from its centre.
        m_textureCoordinates.push_back(static_cast<float>((u + 0.5) / Input().frameWidth));
        m_textureCoordinates.push_back(static_cast<float>((v + 0.5) / Input().frameHeight));
    };
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
        {
            // Two triangles split the cell from top right to bottom left, repeating the shared
            // corners because there is no index list. Both run clockwise with y down; a bottom-up
            // output mirrors y and so reverses that.
            corner(column, row);
            corner(column + 1, row);
            corner(column, row + 1);
            corner(column + 1, row);
            corner(column + 1, row + 1);
            corner(column, row + 1);
        }
    *vertexCount = static_cast<int>(m_positions.size() / 2);
    *positions = m_positions.data();
    *textureCoordinates = m_textureCoordinates.data();
    return 0;
}
