/*
 * Turns fisheye pictures into flat views on the CPU by preparing each picture, describing it to
 * the dewarping library and letting the library write the result. Two flags steer the work:
 * m_parametersSet says that the library accepted the picture descriptions, and m_initialised says
 * that the stored zoom limits and positions were replayed to it as well. Transform calls
 * InitializeTransform, which takes a quick path while both flags hold and the new picture fits the
 * last set-up. The two buffer members carry bare pixel pointers into the work and destination
 * images, so those images must live until the library's Update has returned.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVision.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace NmMediaProcessing
{
const std::string CmImmerVision::DefaultLens = "A0IFV";
const std::string CmImmerVision::GenericLens = "Generic";

namespace
{
constexpr float ZoomFloor = 6.0f;
constexpr float ZoomCeiling = 180.0f;
const char* const LibraryGenericLens = "E0***";

bool IsRgbFormat(color_format_t format)
{
    return format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}

// Pixel size of the packed RGB formats. Other formats give 1, which differs from the 3 or 4 bytes
// of a packed RGB source when InitializeTransform compares strides.
uint64_t WorkBytesPerPixel(color_format_t format)
{
    if (format == RGB24 || format == BGR24)
        return 3;
    if (format == RGB32 || format == BGR32 || format == RGBA || format == BGRA)
        return 4;
    return 1;
}

// Multiples of 4, zero included, stay as they are; 321 gives 321 + 4 - 1 = 324.
uint64_t RoundUpTo4(uint64_t value)
{
    return value % 4 == 0 ? value : value + 4 - value % 4;
}

[[noreturn]] void Fail(const std::string& location, const std::string& message)
{
    throw NmError::CmIntegrityError(location, message, 2);
}

// Views count from 1 and the position arrays from 0, so this check must come before any use of
// view - 1 as an index.
void CheckView(int view, const std::string& location)
{
    if (view < 1 || view > 4)
        Fail(location, "viewIndex out of allowed range");
}
} // namespace

CmImmerVision::CmImmerVision()
    : m_camera(std::make_unique<IMV_CameraInterface>())
    , m_converter(RGB24, 4)
    , m_normaliser(true, SmImageOrientation{})
{
}

CmImmerVision::~CmImmerVision() = default;

void CmImmerVision::SetLensRPL(const std::string& lens)
{
    // The library's own name is what gets stored, so after setting "Generic" GetLensRPL returns
    // "E0***", and SetFieldOfViewForGenericLens compares against that form.
    const std::string given = lens == GenericLens ? LibraryGenericLens : lens;
    // The library is asked before anything is stored. If it refuses the lens, the former name and
    // the initialised state remain.
    const unsigned int result = m_camera->SetLens(given.c_str());
    if (result != 0)
        Fail(QM_LOCATION, "Error setting lens RPL. Error code: " + std::to_string(result));
    m_lens = given;
    m_initialised = false;
}

void CmImmerVision::SetCameraMount(uint32_t mount)
{
    m_cameraMount = mount;
    m_initialised = false;
}

void CmImmerVision::SetViewType(uint32_t viewType)
{
    m_viewType = viewType;
    m_initialised = false;
}

void CmImmerVision::SetFieldOfView(float degrees)
{
    m_fieldOfView = degrees;
    m_initialised = false;
}

void CmImmerVision::SetFlipOutput(bool flip)
{
    // The flip is part of ColourCode, which reaches the library only through SetVideoParams, so a
    // change needs a full set-up. Setting the same value again costs none.
    if (flip == m_flipOutput)
        return;
    m_flipOutput = flip;
    m_initialised = false;
}

void CmImmerVision::SetOutputSize(uint64_t width, uint64_t height)
{
    // The limit is itself a multiple of 4, so rounding an accepted side cannot pass it: 16383
    // becomes 16384.
    if (width > MaximumOutputSide || height > MaximumOutputSide)
        Fail(QM_LOCATION, "Output size above " + std::to_string(MaximumOutputSide) + " pixels a side");
    // m_initialised is left alone here. InitializeTransform notices that the size differs from
    // m_outputBuffer and, if the input is unchanged, sends the library just the new output
    // description.
    m_outputWidth = RoundUpTo4(width);
    m_outputHeight = RoundUpTo4(height);
}

void CmImmerVision::SetZoomLimits(float minimum, float maximum)
{
    // Each bound is clamped on its own, so 2 and 200 become 6 and 180. They are stored only once
    // the library has taken them, and a refusal leaves the former limits for InitializeViews to
    // replay.
    const float low = std::clamp(minimum, ZoomFloor, ZoomCeiling);
    const float high = std::clamp(maximum, ZoomFloor, ZoomCeiling);
    if (m_camera->SetZoomLimits(low, high) != 0)
        Fail(QM_LOCATION, "Error setting zoom limits");
    m_zoomMinimum = low;
    m_zoomMaximum = high;
}

void CmImmerVision::GetZoomLimits(float& minimum, float& maximum) const
{
    // Until the set-up the stored limits are the answer; after it the library is asked for the
    // ones in force.
    if (!m_initialised)
    {
        minimum = m_zoomMinimum;
        maximum = m_zoomMaximum;
        return;
    }
    if (m_camera->GetZoomLimits(&minimum, &maximum) != 0)
        Fail(QM_LOCATION, "Error getting zoom limits");
}

void CmImmerVision::SetPosition(float pan, float tilt, float zoom, int view)
{
    CheckView(view, QM_LOCATION);
    if (m_initialised)
    {
        // The library receives pointers, and whatever it leaves in the three values is stored
        // below, so GetPosition reports the adjusted position. A refused position throws before
        // the stored one is touched. Before the set-up the values are merely kept until
        // InitializeViews sends them.
        if (m_camera->SetPosition(&pan, &tilt, &zoom, 0, view) != 0)
            Fail(QM_LOCATION, "Error setting view position");
        // The CPU path does not read this flag; CmImmerVisionDirectX11 uses it to decide whether
        // its mesh must be fetched again.
        m_viewChanged = true;
    }
    m_pan[view - 1] = pan;
    m_tilt[view - 1] = tilt;
    m_zoom[view - 1] = zoom;
}

void CmImmerVision::GetPosition(float& pan, float& tilt, float& zoom, int view) const
{
    if (view < 1 || view > 4)
        throw std::out_of_range("viewIndex out of allowed range");
    pan = m_pan[view - 1];
    tilt = m_tilt[view - 1];
    zoom = m_zoom[view - 1];
}

void CmImmerVision::MoveToPoint(double x, double y)
{
    if (!m_initialised)
        return;
    // The step grows with the zoom angle. At zoom 60, k is 90, so x = 0.75 pans by 0.25 * 90 =
    // 22.5 and the centre point moves nothing. Since y counts downwards and tilt upwards, the
    // vertical difference is taken the other way round.
    const double k = 1.5 * m_zoom[0];
    SetPosition(static_cast<float>(m_pan[0] + (x - 0.5) * k), static_cast<float>(m_tilt[0] + (0.5 - y) * k), m_zoom[0],
                1);
}

void CmImmerVision::ZoomToRectangle(double left, double right, double top, double bottom, bool fromInput)
{
    if (!m_initialised)
        return;
    const IMV_Buffer& scale = fromInput ? m_inputBuffer : m_outputBuffer;
    // A flipped output has its rows bottom-up, so a corner at 0.25 from the top is found at 0.75
    // of the rows. The input is not mirrored by this setting.
    const bool flip = !fromInput && m_flipOutput;
    // The corners go round the rectangle in turn. In another order the edges of the polygon would
    // cross.
    const double corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    int xs[4], ys[4];
    for (size_t i = 0; i < 4; ++i)
    {
        const double y = flip ? 1.0 - corners[i][1] : corners[i][1];
        xs[i] = static_cast<int>(corners[i][0] * scale.width);
        ys[i] = static_cast<int>(y * scale.height);
    }
    float pan = 0.0f, tilt = 0.0f, zoom = 0.0f;
    const unsigned int result = fromInput ? m_camera->GetPositionFromInputVideoPolygon(4, xs, ys, &pan, &tilt, &zoom)
                                          : m_camera->GetPositionFromOutputVideoPolygon(4, xs, ys, &pan, &tilt, &zoom);
    // A polygon the library cannot place gives no position: the view stays.
    if (result != 0)
        return;
    SetPosition(pan, tilt, zoom, 1);
}

void CmImmerVision::ConvertPoint(double x, double y, double& convertedX, double& convertedY)
{
    const auto width = static_cast<double>(m_outputWidth);
    const auto height = static_cast<double>(m_outputHeight);
    float pan = 0.0f, tilt = 0.0f, outX = 0.0f, outY = 0.0f;
    // Without the library's answer the point is its own best image.
    if (m_camera->GetPositionFromInputVideoPoint(static_cast<int>(std::lround(x * width)),
                                                 static_cast<int>(std::lround(y * height)), &pan, &tilt) != 0 ||
        m_camera->GetOutputVideoPointFromPosition(pan, tilt, &outX, &outY, 1) != 0)
    {
        convertedX = x;
        convertedY = y;
        return;
    }
    // The library answers in output pixels; dividing by the output size brings the point back to
    // the 0 to 1 scale.
    convertedX = outX / width;
    convertedY = outY / height;
}

unsigned int CmImmerVision::ColourCode() const
{
    // The format gives the small part and the flip the large one: RGB24 yields 4 + 256 = 260, or 4
    // + 512 = 516 when flipped, and flipped RGBA yields 21 + 512 = 533. A BGR order shares the
    // code of its RGB counterpart.
    unsigned int code = 4;
    if (m_workFormat == RGB32 || m_workFormat == BGR32)
        code = 5;
    else if (m_workFormat == RGBA || m_workFormat == BGRA)
        code = 21;
    return code + (m_flipOutput ? 512 : 256);
}

void CmImmerVision::PrepareWorkImage(const CmImage& source, CmImage& work)
{
    work = source;
    if (!IsRgbFormat(source.GetColorFormat()))
        m_converter.Execute(work);
    m_normaliser.Execute(work);

    // Taken after the conversion and the normalising, so that size, stride and pixels are those of
    // the finished picture.
    const auto& plane = work.Allocator().GetPlane(0);
    const uint64_t width = work.GetWidth();
    const uint64_t height = work.GetHeight();
    const uint64_t bytes = plane.GetPixelStride();
    // The stride is tested too, so a picture of fitting size with padded rows is still copied,
    // just to close the gaps.
    if (width % 4 == 0 && height % 4 == 0 && plane.GetRowStride() == width * bytes)
        return;
    // The library reads rows without padding, of widths and heights that are multiples of 4.
    CmImage padded;
    padded.Allocate(RoundUpTo4(width), RoundUpTo4(height), work.GetColorFormat(), 4);
    padded.CopyAttributes(work);
    const auto& target = padded.Allocator().GetWriteablePlane(0);
    // Rows and columns beyond the picture become zero. An RGB24 picture of 322 x 241 turns into
    // 324 x 244: 966 bytes are copied in each of the first 241 rows, the remaining 6 are cleared,
    // and the last 3 rows are cleared whole. The new row of 324 * 3 = 972 bytes is already a
    // multiple of 4.
    for (uint64_t y = 0; y < target.GetHeight(); ++y)
    {
        uint8_t* row = target.GetData() + y * target.GetRowStride();
        const uint64_t copied = y < height ? width * bytes : 0;
        if (copied != 0)
            std::memcpy(row, plane.GetData() + y * plane.GetRowStride(), copied);
        std::memset(row + copied, 0, target.GetRowStride() - copied);
    }
    // This comes last because plane refers to the old work image, which must stay in place while
    // its rows are copied.
    work = padded;
}

namespace
{
// The library's description of an image with pixels.
IMV_Buffer Describe(const CmImage& image)
{
    const auto& plane = image.Allocator().GetPlane(0);
    IMV_Buffer buffer;
    // The width is the row stride counted in pixels, while frameWidth is the picture's own width.
    // The two agree for images whose rows have no padding. The buffer borrows the pixels and must
    // not be used after the image releases them.
    buffer.width = static_cast<uint32_t>(plane.GetRowStride() / plane.GetPixelStride());
    buffer.height = static_cast<uint32_t>(image.GetHeight());
    buffer.frameWidth = static_cast<uint32_t>(image.GetWidth());
    buffer.frameHeight = static_cast<uint32_t>(image.GetHeight());
    // The library only reads the input; the output's plane is private to its image.
    buffer.data = const_cast<uint8_t*>(plane.GetData());
    return buffer;
}

bool SameShape(const IMV_Buffer& a, const IMV_Buffer& b)
{
    // The pixel pointer is left out, since it can change with every picture without the library
    // needing a new set-up.
    return a.width == b.width && a.height == b.height && a.frameWidth == b.frameWidth &&
           a.frameHeight == b.frameHeight && a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}
} // namespace

bool CmImmerVision::UpdateInputBuffer(const CmImage& work)
{
    const IMV_Buffer described = Describe(work);
    // Equal shapes can hide a new format: RGB32 and RGBA pictures of one size look alike here, yet
    // ColourCode gives them 5 and 21 as the small part. The caller must therefore update
    // m_workFormat after this call and not before it.
    const bool same = SameShape(described, m_inputBuffer) && work.GetColorFormat() == m_workFormat;
    m_inputBuffer = described;
    return !same;
}

bool CmImmerVision::UpdateOutputBuffer(const CmImage& destination)
{
    IMV_Buffer described;
    if (destination.IsValid())
        described = Describe(destination);
    else
    {
        // No pixels for the library to write: a null pointer, which it reads as "draw it yourself".
        described.width = described.frameWidth = static_cast<uint32_t>(m_outputWidth);
        described.height = described.frameHeight = static_cast<uint32_t>(m_outputHeight);
    }
    // A new pixel pointer alone is no new description; the placeholder is one.
    const bool same = SameShape(described, m_outputBuffer) && (destination.IsValid() || m_outputBuffer.data == nullptr);
    m_outputBuffer = described;
    return !same;
}

void CmImmerVision::FailParameters(const std::string& location)
{
    m_initialised = false;
    m_parametersSet = false;
    Fail(location, "Error setting transformation parameters");
}

void CmImmerVision::SetFieldOfViewForGenericLens(const std::string& location)
{
    // The field of view is sent for the generic lens alone; with other lenses the library is not
    // called.
    if (m_lens == LibraryGenericLens && m_camera->SetFoV(m_fieldOfView) != 0)
        FailParameters(location);
}

void CmImmerVision::InitializeViews()
{
    // The flag is raised first because SetPosition passes values to the library only while it is
    // set. Raised later, the loop would just store the positions again.
    m_initialised = true;
    SetZoomLimits(m_zoomMinimum, m_zoomMaximum);
    for (int view = 1; view <= 4; ++view)
        SetPosition(m_pan[view - 1], m_tilt[view - 1], m_zoom[view - 1], view);
}

void CmImmerVision::InitializeTransform(const CmImage& source, CmImage& work, CmImage& destination, bool prepareOnly)
{
    if (!source.IsValid())
        Fail(QM_LOCATION, "Input image invalid");
    if (source.GetAttributes().m_interlacing != Progressive)
        Fail(QM_LOCATION, "ImmerVision transformation cannot handle interlaced images");

    const color_format_t format = source.GetColorFormat();
    // Tests whether the last set-up still fits without preparing the picture. A source that is not
    // RGB becomes RGB24, so it fits after an RGB24 set-up but not after an RGB32 one, which the
    // last condition rules out.
    const bool quick = m_initialised && source.GetWidth() == m_sourceWidth && source.GetHeight() == m_sourceHeight &&
                       (format == m_workFormat || !IsRgbFormat(format) ||
                        source.Allocator().GetPlane(0).GetPixelStride() == WorkBytesPerPixel(m_workFormat)) &&
                       m_outputBuffer.width == m_outputWidth && m_outputBuffer.height == m_outputHeight &&
                       (m_workFormat == RGB24 || IsRgbFormat(format));
    if (quick && m_parametersSet)
    {
        if (prepareOnly)
            return;
        PrepareWorkImage(source, work);
        // Only the pixel pointers are renewed. Update takes no picture, so this path relies on the
        // library reading the two buffer members whose addresses it was given at set-up.
        m_inputBuffer.data = Describe(work).data;
        destination.Allocate(m_outputWidth, m_outputHeight, m_workFormat, 4);
        m_outputBuffer.data = destination.Allocator().GetWriteablePlane(0).GetData();
        return;
    }

    PrepareWorkImage(source, work);
    // UpdateInputBuffer stands first so that the short circuit cannot skip it, as it must store
    // the new description in every case. The source size is compared as well because padding can
    // hide a change: widths 321 and 322 both become 324.
    const bool inputChanged =
        UpdateInputBuffer(work) || source.GetWidth() != m_sourceWidth || source.GetHeight() != m_sourceHeight;
    m_sourceWidth = source.GetWidth();
    m_sourceHeight = source.GetHeight();
    m_workFormat = work.GetColorFormat();
    bool outputChanged = false;
    if (prepareOnly)
        outputChanged = UpdateOutputBuffer(CmImage());
    else
    {
        destination.Allocate(m_outputWidth, m_outputHeight, m_workFormat, 4);
        outputChanged = UpdateOutputBuffer(destination);
    }

    bool done = false;
    try
    {
        for (int attempt = 0; attempt < 5 && !done; ++attempt)
        {
            // The output alone may be replaced only on top of a complete set-up. Other cases, such
            // as a new field of view with unchanged pictures, go through the full call.
            if (m_initialised && m_parametersSet && !inputChanged && outputChanged)
                done = m_camera->SetOutputVideoParams(&m_outputBuffer) == 0;
            else
            {
                done = m_camera->SetVideoParams(&m_inputBuffer, &m_outputBuffer, ColourCode(), LibraryViewType(),
                                                LibraryMount()) == 0;
                m_parametersSet = m_parametersSet || done;
            }
        }
    }
    catch (...)
    {
        // The try block surrounds the loop, so an exception ends the attempts at once and is then
        // reported like five refusals.
        done = false;
    }
    if (!done)
        FailParameters(QM_LOCATION);
    SetFieldOfViewForGenericLens(QM_LOCATION);
    if (!m_initialised)
        InitializeViews();
}

void CmImmerVision::Transform(const CmImage& source, CmImage& destination)
{
    // m_inputBuffer points at this local image's pixels, so Update has to run before it goes out
    // of scope.
    CmImage work;
    InitializeTransform(source, work, destination, false);
    if (m_camera->Update() != 0)
        Fail(QM_LOCATION, "Error excuting transformation");
    // The library has already written the rows bottom-up, as ColourCode requested. Here the
    // picture is only marked, and no pixels move.
    if (m_flipOutput)
    {
        SmImageOrientation flipped;
        flipped.Flip();
        destination.GetAttributes().m_orientation = flipped;
    }
    destination.GetAttributes().m_timeStamp = source.GetAttributes().m_timeStamp;
}
} // namespace NmMediaProcessing
