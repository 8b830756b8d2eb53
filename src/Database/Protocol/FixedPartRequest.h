#pragma once

#include "Database/Protocol/Request.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace NmDatabase
{
// Where a fixed part announces one variable part: a net16 or net32 at `offset` counting
// `unit`-byte elements. A count over `limit` fails with kind 0, "No more than <limit><text>",
// before any byte of the part is read.
struct SmVariablePart
{
    uint8_t offset;
    uint8_t width;
    uint32_t limit;
    const char* limitText;
    uint8_t unit = 1;
};

// The longest text an incremental request admits.
constexpr uint32_t MaximumRequestText = 16384;

// The longest text a request with a 32-bit length admits.
constexpr uint32_t MaximumWholeText = 16777216;
// The most records one request may carry or ask for.
constexpr uint32_t MaximumRecords = 65536;

// A text the request checks against MaximumRequestText.
constexpr SmVariablePart CheckedText(uint8_t offset, uint8_t width, const char* limitText)
{
    return {offset, width, MaximumRequestText, limitText};
}

// A text bounded only by its 16-bit length field.
constexpr SmVariablePart Text16(uint8_t offset)
{
    return {offset, 2, 0xFFFF, ""};
}

// A request made of a fixed part kept in wire form and the variable parts it announces, moved
// in that order. The transfer may stop wherever the stream stops and resumes on the next call;
// once complete it starts afresh. Received parts grow as their bytes arrive (64 KiB first, then
// doubling), so an announced size costs nothing until its bytes come. Fields are converted only
// when read; setting a variable part also sets the count announcing it.
class CmFixedPartRequest : public CmRequest
{
public:
    static constexpr size_t MaximumFixed = 24;

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    uint16_t GetNet16(size_t offset) const;
    uint32_t GetNet32(size_t offset) const;
    uint64_t GetNet64(size_t offset) const;
    bool GetFlag16(size_t offset) const { return GetNet16(offset) != 0; }
    bool GetFlag32(size_t offset) const { return GetNet32(offset) != 0; }
    // Out of range: NmTimeStamp::CmTimeError.
    NmTimeStamp::CmTimeStamp GetTimeStamp(size_t offset) const;
    // Variable parts by their place on the wire.
    const std::string& GetPart(size_t index) const { return m_parts.at(index); }

    void SetNet16(size_t offset, uint16_t value);
    void SetNet32(size_t offset, uint32_t value);
    void SetNet64(size_t offset, uint64_t value);
    void SetTimeStamp(size_t offset, const NmTimeStamp::CmTimeStamp& stamp);
    // A part whose size is not a whole number of elements, or whose count does not fit its
    // field: CmRequestError kind 0.
    void SetPart(size_t index, std::string bytes);

    // The bytes of the current body moved so far; 0 between transfers.
    uint64_t GetProgress() const { return m_progress; }

protected:
    CmFixedPartRequest(uint16_t id, size_t fixedSize, std::initializer_list<SmVariablePart> parts,
                       const char* sendMessage, const char* receiveMessage);

private:
    uint64_t AnnouncedSize(size_t index) const;

    std::array<uint8_t, MaximumFixed> m_fixed{};
    size_t m_fixedSize;
    std::vector<SmVariablePart> m_layout;
    std::vector<std::string> m_parts;
    const char* m_sendMessage;
    const char* m_receiveMessage;
    uint64_t m_progress = 0;
    bool m_headerSent = false;
};
} // namespace NmDatabase
