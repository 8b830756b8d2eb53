/*
 * Forwards items and settings to a plug-in's index object, turning a refusal into an exception.
 * The records and buffers are locals, valid only until the plug-in call returns.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/IndexRecord.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"

namespace NmToolkit
{
void CmSearchEngineIndex::Index(const ImData& item)
{
    const kvxrIndexData_t record = MakeIndexRecord(item);
    if (!CallAlone<&kvxrIndex_t::Index>(&record))
        throw CmStreamError<3>("Plug-in implementation of 'Index' method in 'kvxrIndex_t' reported an error!");
}

// Unlike Index, a refusal here is reported as an invalid argument that carries both strings.
void CmSearchEngineIndex::UpdateConfiguration(const std::string& name, const std::string& value)
{
    const kvxrBuffer_t nameBuffer = BufferOf(name);
    const kvxrBuffer_t valueBuffer = BufferOf(value);
    if (!CallAlone<&kvxrIndex_t::UpdateConfiguration>(&nameBuffer, &valueBuffer))
        throw CmInvalidArgumentError<1>(
            name, value, "Plug-in implementation of 'UpdateConfiguration' method in 'kvxrIndex_t' reported an error!");
}
} // namespace NmToolkit
