/*
 * Packs a trigger time into a property set and returns it with a span and name as one search
 * result.
 */
#include "Toolkits/MetadataSearch/Pipeline/SequencedResult.h"

#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"

namespace NmToolkit
{
std::shared_ptr<CmSearchData> MakeSequencedResult(int64_t begin, int64_t end, std::string name, int64_t triggerTime)
{
    auto properties = std::make_unique<CmPropertySet>();
    properties->SetProperty(NmPropertyName::TriggerTime, new CmUTCTimeProperty(triggerTime));
    // The unique_ptr owns the set only until release() passes it on as a raw pointer.
    return std::make_shared<CmSearchData>(NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(end),
                                          std::move(name), nullptr, properties.release());
}
} // namespace NmToolkit
