#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NmCommon
{
class ImOutputStream;
}

namespace NmDatabase
{
class ImBlockingInputStream;
class ImBlockingOutputStream;

// One answer of the server: an 8-byte header naming its type (net16, then reserved bytes), then
// the body its type fixes. Every response can be sent and read back; ReceiveResponse reads the
// body only, after the header was read with a plain CmResponse. A plain response is complete
// with its header alone. One thread at a time.
class CmResponse
{
public:
    static constexpr size_t HeaderSize = 8;

    explicit CmResponse(uint16_t type = 0);
    virtual ~CmResponse();
    // Subclasses point into their own fields.
    CmResponse(const CmResponse&) = delete;
    CmResponse& operator=(const CmResponse&) = delete;

    // True once the whole response is out; false while an incremental transfer is incomplete.
    // Failures: CmResponseError kind 1 with the cause inside.
    virtual bool SendResponse(ImBlockingOutputStream& output);
    // True once the whole body is in. Failures: CmResponseError kind 2 with the cause inside.
    virtual bool ReceiveResponse(ImBlockingInputStream& input);

    uint16_t GetType() const;

private:
    std::array<uint8_t, HeaderSize> m_header{};
};

// Sends the response over the network adapter and flushes it. A response that is not complete
// after one call: CmDatabaseError "Response type <n>: Did not serialize all data".
void SendResponseToStream(CmResponse& response, NmCommon::ImOutputStream& output);

// A response whose fixed part and variable parts can move in pieces: the transfer resumes where
// it stopped and starts afresh once complete. Variable parts are byte strings; received ones
// grow as their bytes arrive.
class CmIncrementalResponse : public CmResponse
{
public:
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

protected:
    CmIncrementalResponse(uint16_t type, const char* sendMessage, const char* receiveMessage);

    virtual uint8_t* FixedPart() = 0;
    virtual size_t FixedSize() const = 0;
    virtual std::vector<std::string*> VariableParts() = 0;
    // The sizes the fixed part announces for the variable parts.
    virtual std::vector<uint64_t> VariableSizes() const = 0;
    // Once the fixed part has arrived; a size over its limit: CmResponseError kind 0.
    virtual void CheckLimits() const {}

private:
    const char* m_sendMessage;
    const char* m_receiveMessage;
    uint64_t m_progress = 0;
    bool m_headerSent = false;
};
} // namespace NmDatabase
