/*
 * Changes the mask in force by putting a new shared definition in place of the old one, which
 * leaves copies of the state with the definition they had. Both text forms go through one helper
 * that parses first and stores afterwards, so a refused text leaves definition, text, time and
 * count as they were.
 */
#include "Toolkits/ImageServer/Communication/PrivacyMaskState.h"

#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"
#include "Toolkits/ImageServer/Communication/PrivacyMaskDefinitionXml.h"

#include <stdexcept>

namespace NmImageServer
{
namespace
{
using NmMediaProcessing::CmPrivacyMaskGridDefinition;

// Only std::invalid_argument is held back. std::out_of_range is not derived from it and so reaches
// the caller, before the state is touched.
template <class Parser>
void Apply(CmPrivacyMaskState& state, const std::string& text, const NmTimeStamp::CmTimeStamp& timeStamp, Parser parse)
{
    CmPrivacyMaskGridDefinition definition;
    try
    {
        definition = parse(text);
    }
    catch (const std::invalid_argument&)
    {
        // A mask the client cannot read keeps the one in force.
        return;
    }
    state.SetDefinition(text, std::make_shared<const CmPrivacyMaskGridDefinition>(std::move(definition)), timeStamp);
}
} // namespace

void CmPrivacyMaskState::Clear(const NmTimeStamp::CmTimeStamp& timeStamp)
{
    m_definition = std::make_shared<const CmPrivacyMaskGridDefinition>();
    m_timeStamp = timeStamp;
    // The count starts at the largest uint64_t, so the first step wraps to 0.
    ++m_changeCount;
}

void CmPrivacyMaskState::ApplyDefinitionXml(const std::string& xml, const NmTimeStamp::CmTimeStamp& timeStamp)
{
    Apply(*this, xml, timeStamp, ParsePrivacyMaskDefinitionXml);
}

void CmPrivacyMaskState::ApplyGridText(const std::string& text, const NmTimeStamp::CmTimeStamp& timeStamp)
{
    Apply(*this, text, timeStamp, NmToolkit::ParsePrivacyMaskGridConfiguration);
}

void CmPrivacyMaskState::SetDefinition(const std::string& text, definition_ptr_t definition,
                                       const NmTimeStamp::CmTimeStamp& timeStamp)
{
    m_text = text;
    m_definition = std::move(definition);
    m_timeStamp = timeStamp;
    ++m_changeCount;
}
} // namespace NmImageServer
