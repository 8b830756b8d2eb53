#pragma once

#include "Database/Protocol/IRequestHandler.h"

#include <memory>

namespace NmCommon
{
class ImInputStream;
class ImOutputStream;
} // namespace NmCommon

namespace NmDatabase
{
struct SmClientInfo;

// Serves one request of a connection: reads it, has it handled, sends the response.
class IStreamRequestProcessor
{
public:
    virtual std::unique_ptr<IStreamRequestProcessor> Clone() const = 0;
    // Errors of receiving, handling or sending leave unchanged; the connection decides.
    // A request the handler chain does not admit is refused after its header, its body unread;
    // once the chain ends the connection, Process fails after sending that response.
    virtual void Process(const SmClientInfo* clientInfo, NmCommon::ImInputStream& input,
                         NmCommon::ImOutputStream& output) = 0;
    // The handler chain's answer; true without one that asks.
    virtual bool IsAuthenticated() const = 0;
    virtual ~IStreamRequestProcessor() = default;
};

// The server keeps one and gives each connection a clone, so no two connections share a handler.
class StreamRequestProcessor : public IStreamRequestProcessor
{
public:
    explicit StreamRequestProcessor(std::unique_ptr<ImRequestHandler> handler);

    std::unique_ptr<IStreamRequestProcessor> Clone() const override;
    void Process(const SmClientInfo* clientInfo, NmCommon::ImInputStream& input,
                 NmCommon::ImOutputStream& output) override;
    bool IsAuthenticated() const override;

private:
    std::unique_ptr<ImRequestHandler> m_handler;
};
} // namespace NmDatabase
