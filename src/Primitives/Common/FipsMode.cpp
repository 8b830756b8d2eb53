#include "Primitives/Common/FipsMode.h"

#include "Platform/FipsMode/FipsMode.h"

namespace NmCommon
{
bool IsFipsModeEnabled()
{
    bool enabled = false;
    return NmPlatform::GetFipsAlgorithmMode(enabled) && enabled;
}
} // namespace NmCommon
