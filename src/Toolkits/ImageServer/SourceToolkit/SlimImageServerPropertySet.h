#pragma once

#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The image-server properties of one packet of a media item: its sequence number and whether
// it has motion, each only when known.
class CmSlimImageServerPropertySet final : public ImPropertySet
{
public:
    CmSlimImageServerPropertySet(bool hasMotionKnown, bool hasMotion, bool sequenceKnown, int64_t sequenceNumber);
    CmSlimImageServerPropertySet(const CmSlimImageServerPropertySet&) = default;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImPropertySet* Clone() const override;

private:
    bool m_hasMotionKnown;
    bool m_sequenceKnown;
    mutable CmInt64Property m_sequenceNumber;
    mutable CmBooleanProperty m_hasMotion;
};
} // namespace NmToolkit
