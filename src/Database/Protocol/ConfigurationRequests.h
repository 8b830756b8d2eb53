/*
 * Declares the two requests that apply configurations, one for a single table and one for a list
 * of banks. Each is either built from records and sent, or default-constructed, filled by
 * ReceiveRequest and then asked for its records.
 */
#pragma once

#include "Database/Records/ConfigurationInput.h"
#include "Database/Protocol/Request.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase
{
// 121: one table's configuration.
class CmRequestApplyTableConfiguration : public CmRequest
{
public:
    // Six 32-bit fields and one 64-bit field: 6 * 4 + 8 = 32. It is part of the wire format, so
    // both ends must agree on it.
    static constexpr size_t FixedSize = 32;

    CmRequestApplyTableConfiguration();
    explicit CmRequestApplyTableConfiguration(const SmTableConfiguration& configuration);

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    SmTableConfiguration GetConfiguration() const;

private:
    std::array<uint8_t, FixedSize> m_fixed{};
    std::string m_tableName;
    std::string m_description;
};

// 122: the configurations of banks, value by value. Failures of the stream reach the caller as
// the stream raised them.
class CmRequestApplyStorageConfiguration : public CmRequest
{
public:
    static constexpr uint64_t MaximumEntries = 65536;

    CmRequestApplyStorageConfiguration();
    explicit CmRequestApplyStorageConfiguration(std::vector<SmStorageConfiguration> entries);

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    // Returns a copy, so the caller may change the entries without affecting the request.
    std::vector<SmStorageConfiguration> GetEntries() const { return m_entries; }

private:
    std::vector<SmStorageConfiguration> m_entries;
};
} // namespace NmDatabase
