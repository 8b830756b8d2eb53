#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace NmImageServer
{
// The privacy mask in force on one connection, as the image headers last changed it. A read
// thread owns the current state and changes it without a lock; every media response carries a
// copy. The definition is replaced as a whole and never changed in place, so copies share it
// across threads safely.
class CmPrivacyMaskState
{
public:
    using definition_ptr_t = std::shared_ptr<const NmMediaProcessing::CmPrivacyMaskGridDefinition>;

    CmPrivacyMaskState() = default;
    CmPrivacyMaskState(const CmPrivacyMaskState&) = default;
    CmPrivacyMaskState& operator=(const CmPrivacyMaskState&) = default;
    virtual ~CmPrivacyMaskState() = default;

    // An empty definition (no cells, no methods) from `timeStamp` on; the text stays.
    void Clear(const NmTimeStamp::CmTimeStamp& timeStamp);
    // The mask of a definition XML text, or of a grid text (without its "grid;"). A text that
    // the parser refuses as invalid leaves the state as it was; a number beyond 32 bits
    // (std::out_of_range) and XML errors after loading reach the caller.
    void ApplyDefinitionXml(const std::string& xml, const NmTimeStamp::CmTimeStamp& timeStamp);
    void ApplyGridText(const std::string& text, const NmTimeStamp::CmTimeStamp& timeStamp);
    // Every change ends here: the count goes up by one, so the first change gives 0.
    void SetDefinition(const std::string& text, definition_ptr_t definition, const NmTimeStamp::CmTimeStamp& timeStamp);

    definition_ptr_t GetDefinition() const { return m_definition; }
    // An empty definition counts.
    bool HasDefinition() const { return m_definition != nullptr; }
    // No definition, or one that masks no cell (removable methods mask).
    bool IsEmpty() const { return !m_definition || m_definition->IsEmpty(false); }
    uint64_t GetChangeCount() const { return m_changeCount; }
    const NmTimeStamp::CmTimeStamp& GetTimeStamp() const { return m_timeStamp; }
    // The definition text last applied.
    const std::string& GetText() const { return m_text; }

private:
    definition_ptr_t m_definition;
    NmTimeStamp::CmTimeStamp m_timeStamp;
    uint64_t m_changeCount = std::numeric_limits<uint64_t>::max();
    std::string m_text;
};
} // namespace NmImageServer
