/*
 * Forwards each query method to the entry of the same name in the plug-in's kvxrQuery_t table
 * through the inherited Call, and turns a refusal into a toolkit exception. Strings go out as
 * buffers that borrow from the arguments, and results come back through a sink.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/PendingSearchData.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"

namespace NmToolkit
{
void CmSearchEngineQuery::Start(int64_t begin, int64_t end)
{
    if (!Call<&kvxrQuery_t::Start>(begin, end))
        throw CmStreamError<0>("Plug-in implementation of 'Start' method in 'kvxrQuery_t' reported an error!");
}

void CmSearchEngineQuery::Stop()
{
    if (!Call<&kvxrQuery_t::Stop>())
        throw CmStreamError<0>("Plug-in implementation of 'Stop' method in 'kvxrQuery_t' reported an error!");
}

void CmSearchEngineQuery::GetData(ImData** data)
{
    // Collects what the plug-in passes to the sink, for this one call only. A refusal throws
    // before `*data` is written, so the caller's pointer stays unchanged.
    SmPendingSearchData pending;
    const kvxrDataSink_t sink = MakeDataSink(pending);
    if (!Call<&kvxrQuery_t::GetData>(&sink))
        throw CmStreamError<0>("Plug-in implementation of 'GetData' method in 'kvxrQuery_t' reported an error!");
    *data = TakeResult(pending);
}

void CmSearchEngineQuery::UpdateConfiguration(const std::string& name, const std::string& value)
{
    const kvxrBuffer_t nameBuffer = BufferOf(name);
    const kvxrBuffer_t valueBuffer = BufferOf(value);
    if (!Call<&kvxrQuery_t::UpdateConfiguration>(&nameBuffer, &valueBuffer))
        throw CmInvalidArgumentError<1>(
            name, value, "Plug-in implementation of 'UpdateConfiguration' method in 'kvxrQuery_t' reported an error!");
}
} // namespace NmToolkit
