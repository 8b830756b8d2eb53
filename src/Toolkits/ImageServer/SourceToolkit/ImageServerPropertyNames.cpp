/*
 * Maps a property name to its single-bit flag by comparing it with the known names in turn;
 * callers join the flags with OR into masks, where the 0 of an unknown name adds nothing.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertyNames.h"

#include "Toolkits/Framework/Core/PropertyNames.h"

namespace NmToolkit
{
uint32_t GetPropertyFlag(const std::string& name)
{
    if (name == NmPropertyName::NextBeginTime)
        return PropertyNextBeginTime;
    if (name == NmPropertyName::PrevBeginTime)
        return PropertyPrevBeginTime;
    if (name == NmPropertyName::SequenceNumber)
        return PropertySequenceNumber;
    if (name == NmPropertyName::RecordedSignatures)
        return PropertyRecordedSignatures;
    if (name == NmPropertyName::HasMotion)
        return PropertyHasMotion;
    if (name == NmPropertyName::PrivacyMask)
        return PropertyPrivacyMask;
    return 0;
}
} // namespace NmToolkit
