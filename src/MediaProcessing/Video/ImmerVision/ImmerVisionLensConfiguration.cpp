/*
 * Builds the lens value and refuses an empty profile, the one condition checked; mount, name and
 * field of view are taken as given.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVisionLensConfiguration.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmImmerVisionLensConfiguration::CmImmerVisionLensConfiguration(uint32_t cameraMount, std::string lensProfile,
                                                               std::string lensName, float fieldOfView)
    : m_cameraMount(cameraMount)
    , m_lensProfile(std::move(lensProfile))
    , m_lensName(std::move(lensName))
    , m_fieldOfView(fieldOfView)
{
    // Tests the member, because the parameter has been moved from by now.
    if (m_lensProfile.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid lens configuration!", 3);
}
} // namespace NmMediaProcessing
