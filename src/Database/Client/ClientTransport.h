#pragma once

#include "Database/Server/DirectRequestHandler.h"

#include <cstdint>
#include <utility>

namespace NmDatabase
{
// How a client connection reaches its database: every operation of the server client in the
// same slots, then the transport's own two.
class ImClientTransport : public ImDirectRequestHandler
{
public:
    virtual bool IsServerStopping() = 0;
    virtual std::pair<uint32_t, uint32_t> GetVersion() = 0;
};
} // namespace NmDatabase
