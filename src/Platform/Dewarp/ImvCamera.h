#pragma once

#include "Platform/Dewarp/FisheyeView.h"

#include <cstdint>
#include <string>
#include <vector>

// The dewarping library's camera objects, modelled on an equidistant fisheye: lens "A0IFV" sees
// 180 degrees, "E0***" the angle given by SetFoV; the image circle is inscribed in the input's
// shorter side and centred. Each view is a rectilinear camera whose pan and tilt turn it and whose
// zoom is its horizontal field of view in degrees. Every call answers 0 on success, else one of
// the codes below (or the one a test injected), and then changes nothing. An object belongs to one
// thread at a time.

// A picture in memory: width is the row length in pixels, frame width and height the picture's.
struct IMV_Buffer
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint8_t* data = nullptr;
};

enum : unsigned int
{
    IMV_BadArgument = 1,  // a size, colour code, limit or view index the model cannot use
    IMV_NotReady = 2,     // no lens or no video parameters yet
    IMV_UnknownLens = 3,  // a lens code the model does not know
    IMV_OutsideImage = 4, // a point outside the image circle or behind the view
};

// Colour codes: the low byte 4 for 3-byte pixels, 5 or 21 for 4-byte pixels; 256 writes the output
// top-down, 512 bottom-up (output-side y then counts from the bottom).
class IMV_CameraInterface
{
public:
    IMV_CameraInterface();
    virtual ~IMV_CameraInterface();
    IMV_CameraInterface(const IMV_CameraInterface&) = delete;
    IMV_CameraInterface& operator=(const IMV_CameraInterface&) = delete;

    unsigned int SetLens(const char* lens);
    // The lens's angle for "E0***"; other lenses keep their own.
    unsigned int SetFoV(float degrees);
    // Mount 0 wall, 1 ceiling, 2 ground; view type 0, 1 or 2.
    unsigned int SetVideoParams(const IMV_Buffer* input, const IMV_Buffer* output, unsigned int colourCode,
                                unsigned int viewType, unsigned int mount);
    unsigned int SetInputVideoParams(const IMV_Buffer* input);
    unsigned int SetOutputVideoParams(const IMV_Buffer* output);
    unsigned int SetZoomLimits(float minimum, float maximum);
    unsigned int GetZoomLimits(float* minimum, float* maximum) const;
    // Brings pan and tilt into the mount's ranges and zoom into the zoom limits, writes the values
    // used back and keeps them for the view (1 to 4).
    unsigned int SetPosition(float* pan, float* tilt, float* zoom, int reserved, int view);
    // Dewarps view 1 into the output buffer, sampling bilinearly. The camera reads the buffer
    // descriptions given to it at every Update, so they must outlive it; a new pixel pointer in them
    // needs no new call.
    virtual unsigned int Update();
    // The direction seen at an input-picture point.
    unsigned int GetPositionFromInputVideoPoint(int x, int y, float* pan, float* tilt) const;
    // Where the direction appears in the output of a view.
    unsigned int GetOutputVideoPointFromPosition(float pan, float tilt, float* x, float* y, int view) const;
    // The position whose view just holds the polygon's points, input-picture or output points.
    unsigned int GetPositionFromInputVideoPolygon(int count, const int* xs, const int* ys, float* pan, float* tilt,
                                                  float* zoom) const;
    unsigned int GetPositionFromOutputVideoPolygon(int count, const int* xs, const int* ys, float* pan, float* tilt,
                                                   float* zoom) const;

protected:
    bool IsReady() const { return m_lensSet && m_parametersSet; }
    NmPlatform::CmFisheyeView View(int view) const;
    const IMV_Buffer& Input() const { return *m_input; }
    const IMV_Buffer& Output() const { return *m_output; }
    // Update without the seam's count.
    unsigned int Dewarp();
    bool FlipsOutput() const { return (m_colourCode & 512) != 0; }
    // Bumped whenever the picture a view gives may have changed.
    uint64_t Generation() const { return m_generation; }

private:
    struct SmPosition
    {
        float pan = 0.0f;
        float tilt = 0.0f;
        float zoom = 90.0f;
    };
    struct SmSample
    {
        uint32_t offset; // of the top-left of the four input pixels; UINT32_MAX outside the circle
        uint16_t weightX;
        uint16_t weightY;
    };

    unsigned int PolygonPosition(const std::vector<NmPlatform::SmDirection>& directions, float* pan, float* tilt,
                                 float* zoom) const;
    void BuildSampleMap();
    static unsigned int BytesPerPixel(unsigned int colourCode);
    static bool Fits(const IMV_Buffer& buffer, unsigned int bytesPerPixel);

    bool m_lensSet = true; // a new camera has the 180-degree lens "A0IFV"
    bool m_genericLens = false;
    float m_genericFieldOfView = 180.0f;
    bool m_parametersSet = false;
    const IMV_Buffer* m_input = nullptr;
    const IMV_Buffer* m_output = nullptr;
    IMV_Buffer m_mapInput; // the shapes the sample map was made for
    IMV_Buffer m_mapOutput;
    unsigned int m_colourCode = 0;
    unsigned int m_mount = 1;
    float m_zoomMinimum = 1.0f;
    float m_zoomMaximum = 180.0f;
    SmPosition m_positions[4];
    uint64_t m_generation = 1;
    uint64_t m_mapGeneration = 0;
    std::vector<SmSample> m_map;
};

// A camera whose view is drawn by the caller: the model is a triangle mesh over the output.
class IMV_CameraFlatSurfaceInterface : public IMV_CameraInterface
{
public:
    // Without output pixels (a null pointer) only readies the model for the caller to draw;
    // otherwise dewarps as the plain camera does.
    unsigned int Update() override;
    // Output pixel positions and input texture coordinates (0 to 1), one pair of floats per vertex
    // each, three vertices a triangle. The arrays stay the camera's and hold until the next call.
    unsigned int GetFlatSurfaceModel(int reserved, int* vertexCount, const float** positions,
                                     const float** textureCoordinates);

private:
    std::vector<float> m_positions;
    std::vector<float> m_textureCoordinates;
};
