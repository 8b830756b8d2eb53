/*
 * Parses the report once, in the constructor, into a time and eight item slots, and answers item
 * queries from those slots alone.
 */
#include "Toolkits/Framework/DataItems/LiveStatusData.h"

#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmLiveStatusData::CmLiveStatusData(std::string report)
    : m_report(std::move(report))
{
    // Parses the member, since the parameter has been moved from by now.
    const std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document = NmXerces::CmXmlWrapper().LoadXml(m_report);
    if (!document->SelectSingleNode("/livepackage/status"))
        throw CmConfigurationError<0>("Could not find node /livepackage/status");
    if (const auto time = document->SelectSingleNode("/livepackage/status/statustime"))
        time->GetValue(m_statusTime);
    for (const auto& item : document->SelectNodes("/livepackage/status/statusitem"))
    {
        int32_t id = 0;
        int32_t value = 0;
        // Both attributes are read before either result is tested, so a malformed value throws
        // even when the id is missing.
        const bool hasId = item->GetAttributeValue("id", id);
        const bool hasValue = item->GetAttributeValue("value", value);
        if (!hasId || !hasValue)
            continue;
        // Id 7 goes to slot 6 and id 100 to slot 7, while id 8 gives -1 and is dropped.
        const int slot = id >= 1 && id <= 7 ? id - 1 : id == 100 ? 7 : -1;
        if (slot >= 0)
            m_states[static_cast<size_t>(slot)] = value == 1 ? ReportedSet : ReportedNotSet;
    }
}

// The slot must be 0 to 7; the accessors pass constants in that range.
bool CmLiveStatusData::Read(size_t slot, bool& value) const
{
    if (m_states[slot] == NotReported)
        return false;
    value = m_states[slot] == ReportedSet;
    return true;
}
} // namespace NmToolkit
