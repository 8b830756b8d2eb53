#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
const CmImage& Checked(const CmImage& image, const std::string& location)
{
    if (!image.IsValid())
        throw NmError::CmIntegrityError(location, "Invalid image given as source information", 2);
    return image;
}
} // namespace

CmBasicMotionSourceInformation::CmBasicMotionSourceInformation(const CmImage& image)
    : m_image(Checked(image, QM_LOCATION))
{
}

NmTimeStamp::CmTimeStamp CmBasicMotionSourceInformation::GetTimeStamp() const
{
    return m_image.GetAttributes().m_timeStamp;
}

CmImage CmBasicMotionSourceInformation::GetImage() const
{
    return m_image;
}
} // namespace NmMediaProcessing
