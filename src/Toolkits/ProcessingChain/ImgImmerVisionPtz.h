#pragma once

#include "Toolkits/ProcessingChain/ImageTransform.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmMediaProcessing
{
class CmImmerVisionTransformation;
}

namespace NmToolkit
{
// "ptz_immer_vision": a virtual pan-tilt-zoom camera over the pictures of a fisheye camera. Each
// picture becomes the flat view "width" x "height" (default 640 x 480) looking at "pan", "tilt"
// and "zoom", fractions of the mount's ranges (default 0.5, 0.5, 1.0). "camera_position" is
// "wall" (default), "ceiling" or "ground", exactly; "lens_rpl" or else "lens_definition" names the
// lens, the library's default lens when both are empty.
//
// The dewarping is rebuilt only when mount or lens change: moving the view or resizing it through
// update keys keeps it. A picture that fails to dewarp is tried once more after a new
// preparation; a second failure gives an empty picture at the item's time.
class CmImgImmerVisionPtz : public CmImageTransform
{
public:
    explicit CmImgImmerVisionPtz(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmImgImmerVisionPtz() override;

    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    // True when a new transformation was made.
    bool RebuildIfLensChanged();
    // The picture dewarped into `result`; false, with `result` empty, when that failed.
    bool Dewarp(const ImData& input, NmMediaProcessing::CmImage& result);

    // The transformation the base holds.
    NmMediaProcessing::CmImmerVisionTransformation* m_ptz = nullptr;
    int32_t m_cameraMount = 0;
    std::string m_lensDefinition;
    std::string m_lensCode;
    double m_pan = 0.0;
    double m_tilt = 0.0;
    double m_zoom = 0.0;
    uint64_t m_outputWidth = 0;
    uint64_t m_outputHeight = 0;
    bool m_prepareNeeded = true;
    const std::map<std::string, int32_t> m_mountNames{{"wall", 0}, {"ceiling", 1}, {"ground", 2}};
};
} // namespace NmToolkit
