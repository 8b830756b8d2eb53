/*
 * Answers lookups by name for two values held inside the object, each guarded by its own known
 * flag. HasProperty and GetProperty test the same flags, so a name reported as absent also yields
 * null.
 */
#include "Toolkits/ImageServer/SourceToolkit/SlimImageServerPropertySet.h"

#include "Toolkits/Framework/Core/PropertyNames.h"

namespace NmToolkit
{
CmSlimImageServerPropertySet::CmSlimImageServerPropertySet(bool hasMotionKnown, bool hasMotion, bool sequenceKnown,
                                                           int64_t sequenceNumber)
    : m_hasMotionKnown(hasMotionKnown)
    , m_sequenceKnown(sequenceKnown)
    , m_sequenceNumber(sequenceNumber)
    , m_hasMotion(hasMotion)
{
}

bool CmSlimImageServerPropertySet::HasProperty(const std::string& name) const
{
    if (name == NmPropertyName::HasMotion)
        return m_hasMotionKnown;
    if (name == NmPropertyName::SequenceNumber)
        return m_sequenceKnown;
    return false;
}

// The pointer refers to a member of this set, so it is valid only while the set lives and must not
// be deleted. The members are mutable so that a const set can hand them out.
ImProperty* CmSlimImageServerPropertySet::GetProperty(const std::string& name) const
{
    if (name == NmPropertyName::SequenceNumber && m_sequenceKnown)
        return &m_sequenceNumber;
    if (name == NmPropertyName::HasMotion && m_hasMotionKnown)
        return &m_hasMotion;
    return nullptr;
}

ImPropertySet* CmSlimImageServerPropertySet::Clone() const
{
    return new CmSlimImageServerPropertySet(*this);
}
} // namespace NmToolkit
