#include "Toolkits/MetadataSearch/Server/AssistantRequest.h"

#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <cstdint>

namespace NmToolkit
{
namespace
{
int64_t EraseTime(const NmXerces::CmXmlNodeWrapper& erase, const std::string& name)
{
    std::string text;
    if (!erase.GetAttributeValue(name, text))
        throw CmInvalidArgumentError<2>(name,
                                        "The 'erase' node of the request does not have a '" + name + "' attribute!");
    NmTimeStamp::CmTimeStamp stamp;
    try
    {
        stamp.SetFromRFC3339String(text);
    }
    catch (const NmTimeStamp::CmTimeError&)
    {
        throw CmInvalidArgumentError<1>(
            name, text, "The time stamp is not a valid RFC3339 time stamp or the time zone is missing!");
    }
    return stamp.GetMilliseconds();
}
} // namespace

void RunAssistantRequest(CmSearchEngineAssistant& assistant, const std::string& request, std::string& response)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(request);
    const auto root = document->GetRootNode();
    if (root && root->GetName() == "erase")
    {
        const int64_t from = EraseTime(*root, "from");
        const int64_t to = EraseTime(*root, "to");
        assistant.Erase(from, to);
        return;
    }
    assistant.ProcessRequest(request, response);
}
} // namespace NmToolkit
