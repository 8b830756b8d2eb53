#pragma once

#include "Database/Protocol/FixedPartRequest.h"

namespace NmDatabase
{
// 0: the header alone; the server answers with its version.
class CmRequestVersion : public CmRequest
{
public:
    CmRequestVersion();
    bool SendRequest(ImBlockingOutputStream& output) override;
    // Nothing follows the header.
    bool ReceiveRequest(ImBlockingInputStream& input) override;
};

// The general request: a value and a text whose use the identifier decides.
class CmRequestInfo : public CmFixedPartRequest
{
public:
    static constexpr size_t Value = 0;
    static constexpr size_t Text = 0;
    explicit CmRequestInfo(uint16_t id);
};

// A table handle with two values.
class CmRequestTableInfo : public CmFixedPartRequest
{
public:
    static constexpr size_t FirstValue = 0;
    static constexpr size_t SecondValue = 8;
    static constexpr size_t TableHandle = 16;
    explicit CmRequestTableInfo(uint16_t id);
};

// A cursor handle with a value and a text.
class CmRequestCursorInfo : public CmFixedPartRequest
{
public:
    static constexpr size_t Value = 0;
    static constexpr size_t CursorHandle = 8;
    static constexpr size_t Text = 0;
    explicit CmRequestCursorInfo(uint16_t id);
};

// Bytes naming a bank.
class CmRequestByteArray : public CmFixedPartRequest
{
public:
    static constexpr uint32_t MaximumBytes = 16777216;
    static constexpr size_t Bytes = 0;
    explicit CmRequestByteArray(uint16_t id);
};
} // namespace NmDatabase
