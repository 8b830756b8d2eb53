#pragma once

namespace NmSocket
{
// The common base of the thread socket server and its connections.
class CmThreadSocketTypes
{
public:
    virtual ~CmThreadSocketTypes() = default;
};
} // namespace NmSocket
