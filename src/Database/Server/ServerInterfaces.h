#pragma once

#include <cstdint>
#include <string>

// The faces of the database server that its own parts call: server clients and socket workers
// ask whether it stops, the authenticating handler asks it to judge credentials, and its stop
// sequence waits through a notifier that tests replace.
namespace NmDatabase
{
class ImServer
{
public:
    virtual bool IsStopping() = 0;
    // Drops every event subscription a client made; their waiting GetEvent calls end at once.
    virtual void RemoveEventListeners() = 0;

protected:
    ~ImServer() = default;
};

class ImAuthenticationHelperProvider
{
public:
    virtual uint16_t GetSupportedAuthenticationMethods() = 0;
    virtual bool Authenticate(uint16_t method, const std::string& credential) = 0;

protected:
    ~ImAuthenticationHelperProvider() = default;
};

class ImServerNotifier
{
public:
    // Called after each poll while Stop waits for direct connections to close.
    virtual void NotifyWaiting(uint32_t elapsedMilliseconds) = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;

protected:
    ~ImServerNotifier() = default;
};

// Judges a credential of the socket road's authentication methods 1 and 4.
class ImAuthenticationVerifier
{
public:
    virtual bool Verify(const std::string& credential) = 0;
    virtual ~ImAuthenticationVerifier() = default;
};
} // namespace NmDatabase
