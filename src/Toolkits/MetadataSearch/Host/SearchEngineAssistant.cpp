/*
 * Passes requests and erase orders to a plug-in's assistant and turns a refusal into
 * CmStreamError<3>. An answer comes back through a callback that writes straight into the caller's
 * string while the request is still running.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/PluginGuard.h"

namespace NmToolkit
{
namespace
{
// Copies the text, so the plug-in may reuse its buffer afterwards. A second answer replaces the
// first, an empty one clears the string, and a null text is refused with 0.
kvxrBool_t SetResponse(const kvxrResponse_t* response, const kvxrBuffer_t* text)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (text == nullptr)
                                       return false;
                                   *static_cast<std::string*>(response->context) = TextOf(*text);
                                   return true;
                               });
}
} // namespace

void CmSearchEngineAssistant::ProcessRequest(const std::string& request, std::string& response)
{
    const kvxrBuffer_t requestBuffer = BufferOf(request);
    // The record lives only for this call. An answer set before the plug-in reports an error stays
    // in `response`.
    const kvxrResponse_t record{&response, nullptr, SetResponse};
    if (!Call<&kvxrAssistant_t::ProcessRequest>(&requestBuffer, &record))
        throw CmStreamError<3>(
            "Plug-in implementation of 'ProcessRequest' method in 'kvxrAssistant_t' reported an error!");
}

void CmSearchEngineAssistant::Erase(int64_t from, int64_t to)
{
    if (!Call<&kvxrAssistant_t::Erase>(from, to))
        throw CmStreamError<3>("Plug-in implementation of 'Erase' method in 'kvxrAssistant_t' reported an error!");
}
} // namespace NmToolkit
