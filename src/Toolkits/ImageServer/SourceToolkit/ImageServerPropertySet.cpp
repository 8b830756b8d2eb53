/*
 * Holds the property values of one media item with two bit masks, one for what was requested and
 * one for what has been set. The setters store a value and raise its present bit even if nobody
 * requested it. Lookups by name go through VisibleFlag, so HasProperty and GetProperty agree on
 * what exists.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertySet.h"

#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertyNames.h"

namespace NmToolkit
{
CmImageServerPropertySet::CmImageServerPropertySet(uint32_t requestedFlags)
    : m_requestedFlags(requestedFlags)
{
}

uint32_t CmImageServerPropertySet::VisibleFlag(const std::string& name) const
{
    const uint32_t flag = GetPropertyFlag(name);
    // With requested flags 5 (1 + 4) and present flags 20 (4 + 16), the sequence number gives 4 &
    // 5 & 20 = 4 and is visible, while motion gives 16 & 5 & 20 = 0 and is hidden.
    return (flag & m_requestedFlags & m_presentFlags) != 0 ? flag : 0;
}

bool CmImageServerPropertySet::HasProperty(const std::string& name) const
{
    return VisibleFlag(name) != 0;
}

// The result points into this set: it lives no longer than the set, and the caller must not delete
// it.
ImProperty* CmImageServerPropertySet::GetProperty(const std::string& name) const
{
    switch (VisibleFlag(name))
    {
    case PropertyNextBeginTime: return &m_nextBeginTime;
    case PropertyPrevBeginTime: return &m_prevBeginTime;
    case PropertySequenceNumber: return &m_sequenceNumber;
    case PropertyRecordedSignatures: return &m_recordedSignatures;
    case PropertyHasMotion: return &m_hasMotion;
    // The optional is filled at construction and no method here empties it, so it can be
    // dereferenced.
    case PropertyPrivacyMask: return static_cast<ImPrivacyMaskProperty*>(&*m_privacyMask);
    default: return nullptr;
    }
}

ImPropertySet* CmImageServerPropertySet::Clone() const
{
    // The copy takes both masks along, so the clone shows and hides the same properties; the
    // caller owns it.
    return new CmImageServerPropertySet(*this);
}

void CmImageServerPropertySet::SetHasMotion(bool hasMotion)
{
    m_hasMotion = CmBooleanProperty(hasMotion);
    m_presentFlags |= PropertyHasMotion;
}

void CmImageServerPropertySet::SetNextBeginTime(int64_t time)
{
    m_nextBeginTime = CmUTCTimeProperty(time);
    m_presentFlags |= PropertyNextBeginTime;
}

void CmImageServerPropertySet::SetPrevBeginTime(int64_t time)
{
    m_prevBeginTime = CmUTCTimeProperty(time);
    m_presentFlags |= PropertyPrevBeginTime;
}

void CmImageServerPropertySet::SetSequenceNumber(int64_t number)
{
    m_sequenceNumber = CmInt64Property(number);
    m_presentFlags |= PropertySequenceNumber;
}

void CmImageServerPropertySet::SetRecordedSignatures(std::vector<uint8_t> signatures)
{
    m_recordedSignatures.GetValue() = std::move(signatures);
    m_presentFlags |= PropertyRecordedSignatures;
}

void CmImageServerPropertySet::SetPrivacyMask(const NmMediaProcessing::CmPrivacyMaskGridDefinition& grid,
                                              uint64_t changeCount)
{
    m_privacyMask.emplace(changeCount, grid);
    m_presentFlags |= PropertyPrivacyMask;
}
} // namespace NmToolkit
