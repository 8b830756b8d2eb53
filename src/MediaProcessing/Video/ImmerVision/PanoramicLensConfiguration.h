#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// The description of a camera's panoramic (fisheye) lens, as its configuration gives it, from
// which a dewarping transformation is made.
class ImPanoramicLensConfiguration
{
public:
    virtual ~ImPanoramicLensConfiguration() = default;

    virtual bool IsValid() const = 0;
    // How the camera is mounted: 0 ceiling, 1 wall, 2 ground.
    virtual uint32_t GetCameraMount() const = 0;
};
} // namespace NmMediaProcessing
