#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace NmCommon
{
class ImInputStream;
}

namespace NmDatabase
{
class ImBlockingInputStream;
class ImBlockingOutputStream;
struct SmClientInfo;

// One question to the server: an 8-byte header naming the request (net16, then reserved bytes
// nobody reads), then the body the identifier fixes. Every request can be sent and read back;
// ReceiveRequest reads the body only, after the header was read with a plain CmRequest. A plain
// request is complete with its header alone. One thread at a time.
class CmRequest
{
public:
    static constexpr size_t HeaderSize = 8;
    // The largest identifier with a class.
    static constexpr uint16_t LastId = 122;
    // What one request may bring in all, whatever its parts announce.
    static constexpr uint64_t MaximumRequest = 1073741824;

    explicit CmRequest(uint16_t id = 0);
    virtual ~CmRequest();
    // Subclasses point into their own fields.
    CmRequest(const CmRequest&) = delete;
    CmRequest& operator=(const CmRequest&) = delete;

    // True once the whole request is out; false while an incremental transfer is incomplete.
    // Failures: CmRequestError kind 1 with the cause inside.
    virtual bool SendRequest(ImBlockingOutputStream& output);
    // True once the whole body is in. Failures: CmRequestError kind 2 with the cause inside.
    virtual bool ReceiveRequest(ImBlockingInputStream& input);

    uint16_t GetId() const;
    // Null for a request built by a sender.
    const SmClientInfo* GetClientInfo() const { return m_clientInfo; }
    void SetClientInfo(const SmClientInfo* clientInfo) { m_clientInfo = clientInfo; }

    // A new, empty request of the identifier's class. An identifier without one:
    // CmRequestError kind 0 "Received request header with unknown identification!".
    static std::unique_ptr<CmRequest> RequestFromId(uint16_t id);
    // Reads one whole request. A body past MaximumRequest fails inside its class's receive error;
    // a body its class leaves incomplete: CmDatabaseError "Request type <n>: Did not deserialize
    // all data".
    // `admit`, when given, sees the header (with the client information) before the body is
    // read and refuses the request by throwing.
    static std::unique_ptr<CmRequest> ReceiveFromStream(const SmClientInfo* clientInfo, NmCommon::ImInputStream& input,
                                                        const std::function<void(const CmRequest&)>& admit = {});

private:
    std::array<uint8_t, HeaderSize> m_header{};
    const SmClientInfo* m_clientInfo = nullptr;
};
} // namespace NmDatabase
