// Feeds peer bytes as one search-server connection's whole input to the gateway's dispatch, over
// memory and a collection with the test engine. The connection ends when a refusal is thrown as
// an NmError::CmError; anything else escapes and is reported as a finding, and so are crashes,
// hangs and large allocations (run with -malloc_limit_mb).
#include "Primitives/Common/Error.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace NmToolkit;

namespace
{
std::shared_ptr<CmSearchEngineCollection> Collection()
{
    auto collection = std::make_shared<CmSearchEngineCollection>(2);
    collection->AddSearchEngine(
        NmXerces::CmXmlWrapper().LoadXml("<search_engine id='e1' plugin='engine'/>")->GetRootNode());
    return collection;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::shared_ptr<CmSearchEngineCollection> collection = Collection();
    NmTestSupport::CmMemoryChannel channel;
    CmServerConnectionDispatch dispatch(channel, collection);
    NmCommon::CmMemoryInputStream input(data, size);
    try
    {
        dispatch.Connected(input);
        // A handler that neither reads nor refuses ends the turns as a socket's peer would.
        for (int turn = 0; turn < 100000 && (channel.read || channel.write); ++turn)
        {
            if (channel.write)
                dispatch.ReadyForWrite();
            if (channel.read)
                dispatch.ReadyForRead();
        }
    }
    catch (const NmError::CmError&)
    {
    }
    dispatch.Disconnected();
    return 0;
}
