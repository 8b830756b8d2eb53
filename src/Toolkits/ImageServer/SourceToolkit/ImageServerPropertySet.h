#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace NmToolkit
{
// The image-server properties of one media item. A property is visible only when its flag was
// both requested (at construction) and set; each setter stores one value and marks it set.
class CmImageServerPropertySet final : public ImPropertySet
{
public:
    explicit CmImageServerPropertySet(uint32_t requestedFlags);
    CmImageServerPropertySet(const CmImageServerPropertySet&) = default;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImPropertySet* Clone() const override;

    void SetHasMotion(bool hasMotion);
    void SetNextBeginTime(int64_t time);
    void SetPrevBeginTime(int64_t time);
    void SetSequenceNumber(int64_t number);
    void SetRecordedSignatures(std::vector<uint8_t> signatures);
    void SetPrivacyMask(const NmMediaProcessing::CmPrivacyMaskGridDefinition& grid, uint64_t changeCount);

    uint32_t GetRequestedFlags() const { return m_requestedFlags; }
    uint32_t GetPresentFlags() const { return m_presentFlags; }

private:
    uint32_t VisibleFlag(const std::string& name) const;

    uint32_t m_requestedFlags;
    uint32_t m_presentFlags = 0;
    // Mutable only because GetProperty hands out the set's own objects through a const face.
    mutable CmBooleanProperty m_hasMotion{false};
    mutable CmUTCTimeProperty m_nextBeginTime{0};
    mutable CmUTCTimeProperty m_prevBeginTime{0};
    mutable CmInt64Property m_sequenceNumber{0};
    mutable CmByteArrayProperty m_recordedSignatures{std::vector<uint8_t>()};
    mutable std::optional<CmPrivacyMaskProperty> m_privacyMask{std::in_place};
};
} // namespace NmToolkit
