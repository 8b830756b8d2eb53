#pragma once

#include "Toolkits/Framework/Core/OutOfBandData.h"

#include <string>

namespace NmToolkit
{
// The error that ended a query, travelling in a result stream in place of a result: times 0,
// the message as its data bytes, no properties. Immutable.
class CmQueryError : public ImOutOfBandData
{
public:
    explicit CmQueryError(std::string message)
        : m_message(std::move(message))
    {
    }

    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    uint64_t GetDataSize() const override { return m_message.size(); }
    const uint8_t* GetDataPointer() const override { return reinterpret_cast<const uint8_t*>(m_message.data()); }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmQueryError(m_message); }

private:
    std::string m_message;
};
} // namespace NmToolkit
