#pragma once

#include "Toolkits/Framework/Core/Data.h"

#include <cstdint>

namespace NmToolkit
{
// The source renderer as its states and modes see it: what they report and the state changes
// they ask for. Called on the source renderer's thread.
class ImStateMachine
{
public:
    // Takes the data over; null is passed on or ignored.
    virtual void OnOutOfBandData(ImData* data) = 0;
    virtual void OnConnectionLost() = 0;
    virtual void OnConnected() = 0;
    virtual void OnConnectionFailed() = 0;
    virtual void OnReconnect() = 0;
    virtual void SetAuthorized(bool authorized) = 0;
    virtual void AddLostFrames(uint32_t count) = 0;

protected:
    ~ImStateMachine() = default;
};
} // namespace NmToolkit
