/*
 * Builds a plug-in result on top of CmSearchData while keeping a second pointer to its property
 * set, so that properties can still be added after construction.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"

namespace NmToolkit
{
// Replaces a null set with an empty one, then delegates.
CmSearchEngineData::CmSearchEngineData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                       std::string name, std::vector<uint8_t>* data, CmPropertySet* properties,
                                       bool start, bool stop)
    : CmSearchEngineData(begin, end, std::move(name), data,
                         properties != nullptr ? std::unique_ptr<CmPropertySet>(properties)
                                               : std::make_unique<CmPropertySet>(),
                         start, stop)
{
}

// The base is initialised before the members, so it receives the pointer from get() before
// release() empties the unique_ptr. Swapping the two would hand it null.
CmSearchEngineData::CmSearchEngineData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                       std::string name, std::vector<uint8_t>* data,
                                       std::unique_ptr<CmPropertySet> properties, bool start, bool stop)
    : CmSearchData(begin, end, std::move(name), data, properties.get())
    , m_properties(properties.release())
    , m_start(start)
    , m_stop(stop)
{
}

void CmSearchEngineData::SetProperty(const std::string& name, ImProperty* property)
{
    m_properties->SetProperty(name, property);
}
} // namespace NmToolkit
