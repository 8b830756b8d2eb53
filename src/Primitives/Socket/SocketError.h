#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmSocket
{
// The socket layer's error; its code is the error kind below, which callers branch on (a
// disconnect is kind 12 or 13 with an inner kind 1).
class CmSocketError : public NmError::CmCodedError<CmSocketError>
{
public:
    using CmCodedError::CmCodedError;
};

enum SocketErrorKind : uint32_t
{
    KindCanceled = 0,
    KindDisconnected = 1,
    KindOpen = 2,
    KindClose = 3,
    KindListen = 4,
    KindConnect = 5,
    KindSignalCancel = 6,
    KindMode = 7,
    KindReceiveBufferSize = 8,
    KindSendBufferSize = 9,
    KindLinger = 10,
    KindWait = 11,
    KindRead = 12,
    KindWrite = 13,
    KindAddress = 14,
    KindMulticast = 17,
    KindTls = 22,
};
} // namespace NmSocket
