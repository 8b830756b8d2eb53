#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/ImageTransformation.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVision.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
// The panoramic image transformation: one dewarper, on the CPU or (kind 1) on Direct3D 11, with
// view control in degrees or normalised to the camera mount's angle ranges. A new transformation
// has every view centred in its mount's ranges at the widest zoom.
class CmImmerVisionTransformation : public CmBaseImageTransformation<ImPanoramicImageTransformation>
{
public:
    static constexpr uint32_t Direct3D11 = 1;

    // A lens the library refuses fails as the dewarper's SetLensRPL does.
    CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount, const std::string& lens, uint32_t kind);
    CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount, const std::string& lens, uint32_t kind,
                                float fieldOfView);
    CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount, uint32_t kind);
    ~CmImmerVisionTransformation() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    // Centred views; positions, output size, flip output and zoom limits are not carried over.
    CmImmerVisionTransformation* Clone() const override;

    uint32_t GetCameraMount() const override;
    void MoveToPoint(double x, double y) override;
    void SetNormalizedPosition(double pan, double tilt, double zoom) override;
    void GetNormalizedPosition(double& pan, double& tilt, double& zoom) const override;
    void GetPosition(std::list<double>& position) const override;
    void SetPosition(const std::list<double>& position) override;
    void SetNormalizedZoom(double zoom) override;
    void ConvertPoint(double x, double y, double& convertedX, double& convertedY) override;
    void SetFlipOutput(bool flip) override;
    void SetOutputSize(uint64_t width, uint64_t height) override;
    void Prepare(const CmImage& source) override;
    void ZoomToRectangle(double left, double right, double top, double bottom, bool fromInput) override;

    // Dewarps a surface on its device; only the Direct3D 11 kind draws surfaces, the CPU kind
    // refuses with the integrity error code 2.
    void TransformSurface(std::shared_ptr<CmDxSurface>& surface);

    const CmImmerVision& Dewarper() const { return *m_dewarper; }

private:
    CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount, const std::string& lens, uint32_t kind,
                                const float* fieldOfView);
    void CentreViews();

    std::unique_ptr<CmImmerVision> m_dewarper;
    uint32_t m_kind;
};
} // namespace NmMediaProcessing
