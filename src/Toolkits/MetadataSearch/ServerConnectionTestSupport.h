#pragma once

#include "Primitives/Common/MemoryOutputStream.h"
#include "Toolkits/MetadataSearch/ServerConnectionChannel.h"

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
} // namespace NmTestSupport
