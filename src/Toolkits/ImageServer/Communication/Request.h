#pragma once

#include <cstdint>
#include <string>

namespace NmImageServer
{
// One request on its way to the server, as the write thread queues it. A request with a key
// replaces a queued one with the same key (see operator==); an empty key replaces nothing.
struct CmRequest
{
    std::string key;
    std::string text;
    uint32_t requestId = 0;
    bool awaitsResponse = false;

    // The equality the write queue replaces by: both keys set and byte for byte the same.
    bool operator==(const CmRequest& other) const { return !key.empty() && !other.key.empty() && key == other.key; }
};
} // namespace NmImageServer
