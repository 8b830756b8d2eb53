/*
 * Writes the storage's records as a text report in three sections: adapter memory, engines and
 * process memory. Each section sorts a copy of its records, prints one line per record and sums as
 * it goes, then prints totals. Dump sets the number format before the sections run, since
 * WritePercent relies on it. Numbers are padded to a fixed width, and that same padded text serves
 * as the key under which engine and process totals are grouped.
 */
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorage.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <string>
#include <utility>

namespace NmHardwareInformation
{
namespace
{
using NmMediaProcessing::LuidToInt64;

// Decimal text left-filled with 0 to eight characters; a sign stays behind the fill, as the
// stream's own fill puts it.
template <typename Number> std::wstring Pad(Number value)
{
    // 42 becomes 00000042 and -5 becomes 000000-5; text of eight or more characters is left as it
    // is, never cut.
    std::wstring text = std::to_wstring(value);
    if (text.size() < 8)
        text.insert(0, 8 - text.size(), L'0');
    return text;
}

std::wstring PadLuid(const NmPlatform::LUID& luid)
{
    return Pad(LuidToInt64(luid));
}

std::wstring PadMegabytes(uint64_t bytes)
{
    // Whole units of 1,048,576 bytes, rounded down: 1,572,864 bytes print as 00000001.
    return Pad(bytes >> 20);
}

// A share as a percentage, right-aligned for values up to three digits.
void WritePercent(std::wostream& stream, double share)
{
    const double percent = share * 100.0;
    // The blanks line up the decimal points of 5.00, 50.00 and 100.00. The two decimals come from
    // the stream state set in Dump.
    stream << (percent < 10.0 ? L"  " : percent < 100.0 ? L" " : L"") << percent;
}

bool LuidBefore(const NmPlatform::LUID& a, const NmPlatform::LUID& b)
{
    return LuidToInt64(a) < LuidToInt64(b);
}
} // namespace

void CmGpuUtilizationStorage::Dump(std::wostream& stream) const
{
    // Has to precede DumpEngines, the section that prints floating-point values.
    stream << std::fixed << std::setprecision(2);
    DumpAdapterMemory(stream);
    DumpEngines(stream);
    DumpProcessMemory(stream);
    stream << L"\n" << std::endl;
}

void CmGpuUtilizationStorage::DumpAdapterMemory(std::wostream& stream) const
{
    // Sorting a copy leaves the members in order of first occurrence and lets the method stay
    // const. Records that compare equal may come out in any order, as std::sort is not stable.
    std::vector<SmAdapterMemoryRecord> records = m_adapterMemory;
    std::sort(records.begin(), records.end(),
              [](const SmAdapterMemoryRecord& a, const SmAdapterMemoryRecord& b)
              { return LuidBefore(a.adapter, b.adapter); });
    stream << L"Adapter dedicated memory usage:\n";
    uint64_t total = 0;
    for (const SmAdapterMemoryRecord& record : records)
    {
        stream << L"#" << Pad(record.instanceId) << L" (engine luid: " << PadLuid(record.adapter) << L"): "
               << PadMegabytes(record.dedicatedUsage) << L" MB\n";
        // Summed in bytes and converted once, so the total can exceed the sum of the printed
        // lines: two adapters of 1.5 MB print 1 each and 3 in total.
        total += record.dedicatedUsage;
    }
    stream << L"TOTAL: " << PadMegabytes(total) << L" MB\n\n";
}

void CmGpuUtilizationStorage::DumpEngines(std::wostream& stream) const
{
    std::vector<SmEngineRecord> records = m_engines;
    std::sort(records.begin(), records.end(),
              [](const SmEngineRecord& a, const SmEngineRecord& b)
              {
                  if (LuidToInt64(a.adapter) != LuidToInt64(b.adapter))
                      return LuidBefore(a.adapter, b.adapter);
                  return a.engineType < b.engineType;
              });
    // Taken over every record before the first line is printed, so the differences that give the
    // length of the filling below cannot fall under zero.
    size_t longest = 0;
    for (const SmEngineRecord& record : records)
        longest = std::max(longest, record.engineType.size());

    stream << L"Node utilization:\n";
    // One entry per adapter, engine id and type, which brings together the shares of all processes
    // on an engine. The map also fixes the order of the total lines, by key text.
    std::map<std::pair<std::wstring, std::wstring>, double> totals;
    for (const SmEngineRecord& record : records)
    {
        stream << L"#" << Pad(record.instanceId) << L" (luid/engine id: " << PadLuid(record.adapter) << L"/"
               << Pad(record.engineId) << L") pid: " << Pad(record.processId) << L" [" << record.engineType << L"]"
               << std::wstring(longest - record.engineType.size(), L'.') << L": ";
        WritePercent(stream, record.utilization);
        stream << L"%\n";
        totals[{PadLuid(record.adapter) + L"/" + Pad(record.engineId), record.engineType}] += record.utilization;
    }
    for (const auto& [key, total] : totals)
    {
        stream << L"TOTAL engine luid [" << key.first << L"] " << key.second
               << std::wstring(longest - key.second.size(), L' ') << L": ";
        // Processes at 0.7 and 0.6 on one engine print as 100.00 here, while GetUtilization lets
        // the same sum pass 100.
        WritePercent(stream, std::clamp(total, 0.0, 1.0));
        stream << L"%\n";
    }
}

void CmGpuUtilizationStorage::DumpProcessMemory(std::wostream& stream) const
{
    std::vector<SmProcessMemoryRecord> records = m_processMemory;
    std::sort(records.begin(), records.end(),
              [](const SmProcessMemoryRecord& a, const SmProcessMemoryRecord& b)
              {
                  // Processes are listed by id within their adapter.
                  if (LuidToInt64(a.adapter) != LuidToInt64(b.adapter))
                      return LuidBefore(a.adapter, b.adapter);
                  return a.processId < b.processId;
              });
    struct SmSums
    {
        uint64_t shared = 0;
        uint64_t dedicated = 0;
        uint64_t committed = 0;
    };
    std::map<std::wstring, SmSums> sums;
    stream << L"\nPer process memory utilization:\n";
    for (const SmProcessMemoryRecord& record : records)
    {
        stream << L"#" << Pad(record.instanceId) << L" (engine luid: " << PadLuid(record.adapter) << L") pid: "
               << Pad(record.processId) << L": shared: " << PadMegabytes(record.sharedUsage) << L" MB, dedicated: "
               << PadMegabytes(record.dedicatedUsage) << L" MB, committed: " << PadMegabytes(record.totalCommitted)
               << L"\n";
        // The first record of an adapter creates its entry with zero sums; later ones add to it,
        // in bytes.
        SmSums& sum = sums[PadLuid(record.adapter)];
        sum.shared += record.sharedUsage;
        sum.dedicated += record.dedicatedUsage;
        sum.committed += record.totalCommitted;
    }
    // Without process records no total lines appear, whereas the adapter memory section prints its
    // total even when it is 0.
    for (const auto& [luid, sum] : sums)
    {
        stream << L"TOTAL engine luid [" << luid << L"] shared......: " << PadMegabytes(sum.shared) << L" MB\n";
        stream << L"TOTAL engine luid [" << luid << L"] dedicated...: " << PadMegabytes(sum.dedicated) << L" MB\n";
        stream << L"TOTAL engine luid [" << luid << L"] committed...: " << PadMegabytes(sum.committed) << L" MB\n";
    }
}
} // namespace NmHardwareInformation
