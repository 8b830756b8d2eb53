#pragma once

#include "Primitives/Common/OutputStream.h"

namespace NmToolkit
{
// What a connection handler sees of its connection: where its answers go, and which of the
// ready calls it wants next.
class ImServerConnectionChannel
{
public:
    virtual ~ImServerConnectionChannel() = default;
    virtual NmCommon::ImOutputStream& GetOutputStream() = 0;
    virtual void SetReadInterest(bool interest) = 0;
    virtual void SetWriteInterest(bool interest) = 0;
};
} // namespace NmToolkit
