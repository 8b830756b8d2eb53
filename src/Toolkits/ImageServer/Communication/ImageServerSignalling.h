#pragma once

#include "Toolkits/ImageServer/Communication/MediaResponse.h"
#include "Toolkits/ImageServer/Communication/Responses.h"

#include <cstdint>
#include <memory>

namespace NmImageServer
{
// How a connection and its threads tell their user what happened; an interface, holding no data. The connection holds a
// plain pointer to its signalling object and never owns it; the owner detaches it (or destroys the connection) before
// destroying it.
//
// Slots are called from the read, multicast read and connect threads and from the threads that
// call the connection, so an implementation serialises its own state. OnConnectionLost comes
// while the connection holds its state lock, OnReset (and OnConnectFailed after a failed
// multicast start) while it holds its outer lock: an implementation calls back into the
// connection from no slot.
class CmImageServerSignalling
{
public:
    virtual ~CmImageServerSignalling() = default;

    virtual void OnConnected() = 0;
    virtual void OnConnectFailed() = 0;
    virtual void OnConnectionLost() = 0;
    // Each response passes to the slot with its ownership.
    virtual void OnMethodResponse(std::unique_ptr<CmResponseBase> response) = 0;
    virtual void OnLiveStatus(std::unique_ptr<CmLiveStatusInfoResponse> response) = 0;
    virtual void OnMediaResponse(std::unique_ptr<CmMediaResponse> response) = 0;
    // Irregularities of multicast reception; no user acts on them.
    virtual void OnMulticastNotice(uint16_t /*kind*/, uint32_t /*value*/) {}
    // After every teardown of the connection, and right after the object was attached.
    virtual void OnReset() {}
};
} // namespace NmImageServer
