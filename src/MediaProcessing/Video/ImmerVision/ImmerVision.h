#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/NormalizeImage.h"
#include "Platform/Dewarp/ImvCamera.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
// Flat views of a panoramic (fisheye) camera's picture through the dewarping library: holds the
// library's camera and everything it must be told (lens, mount, picture descriptions, up to four
// view positions), brings each input into a form the library reads and dewarps it on the CPU.
// Settings are only stored until the first picture; changing the lens, mount, view type, field of
// view or flip output makes the next picture set the library up again. Errors are the integrity
// error with code 2. An object belongs to one thread at a time.
class CmImmerVision
{
public:
    static const std::string DefaultLens; // "A0IFV"
    static const std::string GenericLens; // "Generic": the library's "E0***" with our field of view

    CmImmerVision();
    virtual ~CmImmerVision();
    CmImmerVision(const CmImmerVision&) = delete;
    CmImmerVision& operator=(const CmImmerVision&) = delete;

    // A lens the library refuses: "Error setting lens RPL. Error code: " and its code.
    void SetLensRPL(const std::string& lens);
    std::string GetLensRPL() const { return m_lens; }
    // 0 wall, 1 ceiling, 2 ground.
    void SetCameraMount(uint32_t mount);
    uint32_t GetCameraMount() const { return m_cameraMount; }
    void SetViewType(uint32_t viewType);
    uint32_t GetViewType() const { return m_viewType; }
    void SetFieldOfView(float degrees);
    float GetFieldOfView() const { return m_fieldOfView; }
    // The output is written bottom-up and marked flipped.
    void SetFlipOutput(bool flip);
    bool GetFlipOutput() const { return m_flipOutput; }
    // Larger views would not fit a Direct3D 11 texture, and a setting could ask for any size.
    static constexpr uint64_t MaximumOutputSide = 16384;
    // Each rounded up to a multiple of 4; a side above MaximumOutputSide is refused
    // (NmError::CmIntegrityError) and the size stays.
    void SetOutputSize(uint64_t width, uint64_t height);
    uint64_t GetOutputWidth() const { return m_outputWidth; }
    uint64_t GetOutputHeight() const { return m_outputHeight; }
    // Clamped to 6 .. 180 degrees.
    void SetZoomLimits(float minimum, float maximum);
    void GetZoomLimits(float& minimum, float& maximum) const;
    // View 1 to 4; once set up, the library may adjust the values to its ranges.
    void SetPosition(float pan, float tilt, float zoom, int view);
    // std::out_of_range for a view outside 1 to 4.
    void GetPosition(float& pan, float& tilt, float& zoom, int view) const;
    // Turns view 1 towards a point of the output (0 to 1 across and down).
    void MoveToPoint(double x, double y);
    // Points view 1 at a rectangle (0 to 1) of the input picture or of the output.
    void ZoomToRectangle(double left, double right, double top, double bottom, bool fromInput);
    // The output point of an input point, both 0 to 1; the point itself when the library cannot
    // map it.
    void ConvertPoint(double x, double y, double& convertedX, double& convertedY);

    // Sets the library up for the source unless that was done for a source like it. The work
    // image receives the prepared input; the destination, unless `prepareOnly`, a picture of the
    // output size for the library to write.
    void InitializeTransform(const CmImage& source, CmImage& work, CmImage& destination, bool prepareOnly);
    // The dewarped picture of view 1, in the work image's colour format.
    void Transform(const CmImage& source, CmImage& destination);

protected:
    // Work image preparation: an RGB copy of the source, progressive and upright, with width and
    // height multiples of 4 and rows without padding.
    void PrepareWorkImage(const CmImage& source, CmImage& work);
    // Whether the input description changed (else only its pixel pointer was refreshed).
    bool UpdateInputBuffer(const CmImage& work);
    // For an image without pixels: the output size and a placeholder.
    bool UpdateOutputBuffer(const CmImage& destination);
    unsigned int ColourCode() const;
    unsigned int LibraryViewType() const { return m_viewType <= 2 ? m_viewType : 0; }
    unsigned int LibraryMount() const { return m_cameraMount <= 2 ? m_cameraMount : 1; }
    // The zoom limits and stored positions reach the library; the object is then initialised.
    void InitializeViews();
    // Gives up after five failed set-ups, leaving the library to be set up again.
    [[noreturn]] void FailParameters(const std::string& location);
    void SetFieldOfViewForGenericLens(const std::string& location);

    std::unique_ptr<IMV_CameraInterface> m_camera;
    color_format_t m_workFormat = RGB24;
    CmImageColorFormatConvert m_converter;
    CmNormalizeImage m_normaliser;
    IMV_Buffer m_inputBuffer;
    IMV_Buffer m_outputBuffer;
    std::string m_lens = DefaultLens;
    uint32_t m_viewType = 0;
    uint32_t m_cameraMount = 1;
    uint64_t m_outputWidth = 320;
    uint64_t m_outputHeight = 240;
    bool m_flipOutput = false;
    float m_pan[4] = {};
    float m_tilt[4] = {};
    float m_zoom[4] = {};
    float m_fieldOfView = 180.0f;
    bool m_viewChanged = true;
    float m_zoomMinimum = 6.0f;
    float m_zoomMaximum = 180.0f;
    bool m_initialised = false;
    bool m_parametersSet = false;
    uint64_t m_sourceWidth = 0;
    uint64_t m_sourceHeight = 0;
};
} // namespace NmMediaProcessing
