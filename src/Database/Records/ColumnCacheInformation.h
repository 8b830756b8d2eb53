#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// One column's entry in a bank's cache: what a column bank needs to open without reading its
// files. Times are milliseconds since 1970-01-01 UTC, -1 for none.
struct SmColumnCacheInformation
{
    static constexpr int64_t NoTime = -1;

    std::string m_name;
    // A time range was set when the entry was made.
    bool m_valid = false;
    uint64_t m_size = 0;
    uint64_t m_metaDataFirstRecord = 0;
    uint64_t m_metaDataLastRecord = 0;
    int64_t m_beginTime = NoTime;
    int64_t m_endTime = NoTime;
    int64_t m_beginTimeLastRecord = NoTime;
    int64_t m_endTimeFirstRecord = NoTime;
};
} // namespace NmDatabase
