#pragma once

#include "MediaProcessing/Video/ImmerVision/PanoramicLensConfiguration.h"

#include <cstdint>
#include <string>

namespace NmMediaProcessing
{
// A lens of the ImmerVision dewarping library: its profile code (handed to the library as it
// stands), its name and its field of view in degrees. A value, fixed at construction.
class CmImmerVisionLensConfiguration : public ImPanoramicLensConfiguration
{
public:
    // An empty profile throws the integrity error "Invalid lens configuration!" (code 3).
    CmImmerVisionLensConfiguration(uint32_t cameraMount, std::string lensProfile, std::string lensName,
                                   float fieldOfView);

    // Always true: no configuration without a profile is made.
    bool IsValid() const override { return !m_lensProfile.empty(); }
    uint32_t GetCameraMount() const override { return m_cameraMount; }

    std::string GetLensProfile() const { return m_lensProfile; }
    std::string GetLensName() const { return m_lensName; }
    float GetFieldOfView() const { return m_fieldOfView; }

private:
    uint32_t m_cameraMount;
    std::string m_lensProfile;
    std::string m_lensName;
    float m_fieldOfView;
};
} // namespace NmMediaProcessing
