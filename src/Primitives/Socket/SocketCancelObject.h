#pragma once

#include "Primitives/Socket/posix/SocketCancelObjectOS.h"

namespace NmSocket
{
// Lets another thread abort a connect (CmStreamSocketClient::Connect). The owner keeps it and
// lends it to each connect; a cancellation is consumed by the first check that sees it.
class CmSocketCancelObject : public CmSocketCancelObjectOS
{
public:
    CmSocketCancelObject() = default;
    ~CmSocketCancelObject() override = default;

    // Requests cancellation from any thread. `throwOnCancel` decides whether the interrupted
    // operation throws (kind 0) or ends quietly; while one is pending a second request changes
    // nothing. Throws CmSocketError kind 6 when the event cannot be signalled.
    void Cancel(bool throwOnCancel);
};
} // namespace NmSocket
