#pragma once

#include "Primitives/Common/Error.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"

#include <memory>
#include <string>

namespace NmTestSupport
{
// What a connection handler sees of its connection, over memory: the answers collected and the
// interests last asked for.
class CmMemoryChannel : public NmToolkit::ImServerConnectionChannel
{
public:
    NmCommon::ImOutputStream& GetOutputStream() override { return output; }
    void SetReadInterest(bool interest) override { read = interest; }
    void SetWriteInterest(bool interest) override { write = interest; }

    NmCommon::CmMemoryOutputStream output;
    bool read = false;
    bool write = false;
};

// One connection fed `input` as a peer would send it, turn by turn as the connection thread
// drives its handler, until the handler refuses or asks for nothing.
class CmConversation
{
public:
    explicit CmConversation(const std::string& input)
        : bytes(input)
        , stream(bytes.data(), bytes.size(), 7)
    {
        auto engines = std::make_shared<NmToolkit::CmSearchEngineCollection>(2);
        engines->AddSearchEngine(
            NmXerces::CmXmlWrapper().LoadXml("<search_engine id='e1' plugin='engine'/>")->GetRootNode());
        dispatch = std::make_unique<NmToolkit::CmServerConnectionDispatch>(channel, engines);
        collection = engines;
        dispatch->Connected(stream);
        // A handler that neither reads nor refuses ends the turns as a socket's peer would.
        try
        {
            for (int turn = 0; turn < 1000 && (channel.read || channel.write); ++turn)
            {
                if (channel.write)
                    dispatch->ReadyForWrite();
                if (channel.read)
                    dispatch->ReadyForRead();
            }
        }
        catch (const NmError::CmError& error)
        {
            refusal = error.GetMessage();
        }
    }
    ~CmConversation()
    {
        dispatch->Disconnected();
        dispatch.reset();
        collection->Clear();
    }
    std::string Output() const { return channel.output.GetData(); }

    std::string bytes;
    NmCommon::CmMemoryInputStream stream;
    CmMemoryChannel channel;
    std::shared_ptr<NmToolkit::CmSearchEngineCollection> collection;
    std::unique_ptr<NmToolkit::CmServerConnectionDispatch> dispatch;
    std::string refusal;
};
} // namespace NmTestSupport
