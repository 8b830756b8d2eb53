/*
 * Keeps the open queries of the process and turns the counters added to them into one block of
 * bytes. Adding and deleting share one path: the caller's list is parsed into copies, each is
 * applied to the query's own list, and its outcome is written back into the caller's memory.
 * Reading copies that list under the lock, looks the sets up afresh, builds the answer in a
 * growing buffer and hands it over only if it fits. A query has to be opened before the other
 * calls accept its handle, and one mutex guards the table of queries. Faults are asked for before
 * that mutex is taken.
 */
#include "Platform/PerfCounters/PerfQuery.h"

#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"
#include "Platform/PerfCounters/SystemPerfCounterSets.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NmPlatform
{
namespace
{
// The equality over all four members is what deletion goes by. A counter added with the name "*"
// is removed only by an identifier that says "*" too, not by one naming an instance it covers.
struct SmAddedCounter
{
    SmPerfGuid counterSetGuid;
    uint32_t counterId;
    uint32_t instanceId;
    std::u16string instanceName;

    bool operator==(const SmAddedCounter&) const = default;
};

struct SmQueries
{
    std::mutex lock;
    std::map<PerfQueryHandle, std::vector<SmAddedCounter>> open;
    // Raised before use, so the first handle is 1; closing does not lower it, so a closed handle
    // is not given out again.
    PerfQueryHandle last = 0;
    uint64_t answered = 0;
};

SmQueries& Queries()
{
    static SmQueries queries;
    return queries;
}

// One identifier of a caller's list: where it starts and what it names.
struct SmIdentifierBlock
{
    size_t offset;
    SmAddedCounter counter;
};

// The identifiers laid one after another in `size` bytes, or nothing when a block's size does not
// fit the rest of the list. The name ends at its zero or at the block's end.
std::optional<std::vector<SmIdentifierBlock>> ReadIdentifiers(const SmPerfCounterIdentifier* counters, uint32_t size)
{
    // An empty list is refused as well: at least one whole 40-byte identifier is needed.
    if (counters == nullptr || size < sizeof(SmPerfCounterIdentifier))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(counters);
    std::vector<SmIdentifierBlock> blocks;
    for (size_t offset = 0; offset < size;)
    {
        SmPerfCounterIdentifier identifier;
        if (size - offset < sizeof identifier)
            return std::nullopt;
        // Copied out rather than read in place, since a block's size need not be a multiple of the
        // alignment and the next one may start anywhere.
        std::memcpy(&identifier, bytes + offset, sizeof identifier);
        // The lower bound also keeps the loop moving, as a size of 0 would never advance the
        // offset. The upper bound keeps the name inside the list: with 100 bytes given and a first
        // block of 64, a second may claim at most 36, which is already too short for an
        // identifier.
        if (identifier.size < sizeof identifier || identifier.size > size - offset)
            return std::nullopt;
        std::u16string name;
        // A block of 48 bytes has room for four characters, and one of exactly 40 gives an empty
        // name. An odd last byte is left out.
        for (size_t at = offset + sizeof identifier; at + sizeof(char16_t) <= offset + identifier.size;
             at += sizeof(char16_t))
        {
            char16_t character;
            std::memcpy(&character, bytes + at, sizeof character);
            if (character == 0)
                break;
            name.push_back(character);
        }
        blocks.push_back(
            {offset, {identifier.counterSetGuid, identifier.counterId, identifier.instanceId, std::move(name)}});
        offset += identifier.size;
    }
    return blocks;
}

void WriteStatus(SmPerfCounterIdentifier* counters, size_t offset, uint32_t status)
{
    std::memcpy(reinterpret_cast<uint8_t*>(counters) + offset + offsetof(SmPerfCounterIdentifier, status), &status,
                sizeof status);
}

// Runs `each` on the query's counters for every identifier of the list, under the lock, and
// writes its status into the identifier; nothing runs when the list does not add up.
template <typename Each>
uint32_t ForEachIdentifier(EmPerfCall call, PerfQueryHandle query, SmPerfCounterIdentifier* counters, uint32_t size,
                           Each each)
{
    // Comes first, so an injected failure leaves the list, its statuses and the query untouched.
    if (const uint32_t code = CmPerfCounterFaults::Take(call); code != 0)
        return code;
    SmQueries& queries = Queries();
    std::lock_guard guard(queries.lock);
    const auto own = queries.open.find(query);
    if (own == queries.open.end())
        return ErrorInvalidHandle;
    // The whole list is parsed before the first identifier is applied; a bad last block therefore
    // leaves the earlier ones unapplied too.
    const std::optional<std::vector<SmIdentifierBlock>> blocks = ReadIdentifiers(counters, size);
    if (!blocks)
        return ErrorInvalidParameter;
    // An identifier's failure goes into its status alone and the call still succeeds, so callers
    // have to look at each status. `each` runs with the lock held and must not take it again.
    for (const SmIdentifierBlock& block : *blocks)
        WriteStatus(counters, block.offset, each(own->second, block.counter));
    return ErrorSuccess;
}

// Id and name are tested independently, each with its own wildcard: any id with the name "db"
// selects all instances called "db". Names compare exactly, case included.
bool Matches(const SmAddedCounter& counter, const SmSystemPerfInstance& instance)
{
    return (counter.instanceId == PERF_WILDCARD_INSTANCE_ID || counter.instanceId == instance.id) &&
           (counter.instanceName == u"*" || counter.instanceName == instance.name);
}

// Rounds up to a multiple of 8: 40 stays 40, 41 becomes 48.
size_t Padded(size_t size)
{
    return (size + 7) / 8 * 8;
}

// The answer under construction. Places in it are kept as offsets, not pointers, because growing
// may move the bytes. Items are copied as raw memory, so they have to be plain structs or
// integers.
class CmAnswer
{
public:
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }

    template <typename Item> size_t Append(const Item& item)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof item);
        std::memcpy(m_bytes.data() + at, &item, sizeof item);
        return at;
    }

    void AppendName(const std::u16string& name)
    {
        const size_t at = m_bytes.size();
        // The growth is zero-filled, which supplies both the terminating zero and the padding. For
        // "first" at offset 8, 8 + 12 = 20 is rounded to 24. Rounding the end position pads
        // correctly because blocks start at multiples of 8.
        m_bytes.resize(Padded(at + (name.size() + 1) * sizeof(char16_t)));
        std::memcpy(m_bytes.data() + at, name.data(), name.size() * sizeof(char16_t));
    }

    void PadTo8() { m_bytes.resize(Padded(m_bytes.size())); }

    // Writes the u32 at `at` (a size known only once what it covers is written).
    void Patch(size_t at, uint32_t value) { std::memcpy(m_bytes.data() + at, &value, sizeof value); }
    // The length from `at` to the present end, so it has to be taken after the covered part is
    // written and before anything else follows.
    uint32_t From(size_t at) const { return static_cast<uint32_t>(m_bytes.size() - at); }

private:
    std::vector<uint8_t> m_bytes;
};

void AppendValue(CmAnswer& answer, uint64_t value)
{
    // dataSize is 8, the value alone; size is 16, with this header.
    answer.Append(SmPerfCounterData{sizeof value, sizeof(SmPerfCounterData) + sizeof value});
    answer.Append(value);
}

void AppendInstances(CmAnswer& answer, const SmAddedCounter& counter, const SmSystemPerfCounterSet& set,
                     const std::vector<uint32_t>& counterIds)
{
    const size_t head = answer.Append(SmPerfMultiInstances{0, 0});
    uint32_t count = 0;
    for (const SmSystemPerfInstance& instance : set.instances)
    {
        if (!Matches(counter, instance))
            continue;
        ++count;
        const size_t instanceHead = answer.Append(SmPerfInstanceHeader{0, instance.id});
        answer.AppendName(instance.name);
        // Patched before the values follow, since this size covers only header and name: 24 for
        // "first". The size is the header's first member, hence no offset.
        answer.Patch(instanceHead, answer.From(instanceHead));
        for (const uint32_t id : counterIds)
        {
            const auto value = instance.values.find(id);
            // A missing value is written as 0 instead of being left out, because readers match
            // values to counters by their position in the list.
            AppendValue(answer, value == instance.values.end() ? 0 : value->second);
        }
    }
    // When no instance matches, the block is still there, with a total size of 8 and a count of 0.
    answer.Patch(head + offsetof(SmPerfMultiInstances, totalSize), answer.From(head));
    answer.Patch(head + offsetof(SmPerfMultiInstances, instances), count);
}

void AppendCounter(CmAnswer& answer, const SmAddedCounter& counter)
{
    // Looked up at each read, so the answer follows the sets as they are now, not as they were
    // when the counter was added.
    const std::optional<SmSystemPerfCounterSet> set = CmSystemPerfCounterSets::Find(counter.counterSetGuid);
    // Starts out as an error block; when the set is gone only the status has to be filled in, and
    // the size comes to 16.
    const size_t head = answer.Append(SmPerfCounterHeader{0, PERF_ERROR_RETURN, 0, 0});
    if (!set)
        answer.Patch(head + offsetof(SmPerfCounterHeader, status), ErrorNotFound);
    else if (counter.counterId == PERF_WILDCARD_COUNTER)
    {
        answer.Patch(head + offsetof(SmPerfCounterHeader, type), PERF_COUNTERSET);
        const size_t list = answer.Append(
            SmPerfMultiCounters{static_cast<uint32_t>(Padded(sizeof(SmPerfMultiCounters) + 4 * set->counters.size())),
                                static_cast<uint32_t>(set->counters.size())});
        for (const uint32_t id : set->counters)
            answer.Append(id);
        // Three ids make 8 + 3 * 4 = 20 bytes, padded to 24 so that the instances start aligned.
        answer.PadTo8();
        answer.Patch(list, answer.From(list));
        AppendInstances(answer, counter, *set, set->counters);
    }
    else
    {
        answer.Patch(head + offsetof(SmPerfCounterHeader, type), PERF_MULTIPLE_INSTANCES);
        AppendInstances(answer, counter, *set, {counter.counterId});
    }
    answer.Patch(head + offsetof(SmPerfCounterHeader, size), answer.From(head));
}

SmPerfSystemTime SystemTimeNow()
{
    uint64_t ticks = 0;
    CmClock::GetSystemTimeAsFileTime(ticks);
    constexpr uint64_t TicksFrom1601To1970 = 116'444'736'000'000'000;
    // Clock ticks are 100 ns long and count from 1601. A time before 1970 is held at the start of
    // 1970 rather than wrapping round in the unsigned subtraction.
    const uint64_t since1970 = ticks > TicksFrom1601To1970 ? ticks - TicksFrom1601To1970 : 0;
    const auto seconds = static_cast<time_t>(since1970 / 10'000'000);
    tm broken{};
    gmtime_r(&seconds, &broken);
    // tm counts years from 1900 and months from 0. The milliseconds come from the ticks, as tm has
    // none: 15,000,000 ticks are 1 second and 1500 % 1000 = 500 ms.
    return {static_cast<uint16_t>(broken.tm_year + 1900), static_cast<uint16_t>(broken.tm_mon + 1),
            static_cast<uint16_t>(broken.tm_wday),        static_cast<uint16_t>(broken.tm_mday),
            static_cast<uint16_t>(broken.tm_hour),        static_cast<uint16_t>(broken.tm_min),
            static_cast<uint16_t>(broken.tm_sec),         static_cast<uint16_t>(since1970 / 10'000 % 1000)};
}
} // namespace

uint32_t PerfOpenQueryHandle(const char16_t* machine, PerfQueryHandle* query)
{
    // Arguments are judged before a fault is asked for, unlike in the calls that go through
    // ForEachIdentifier.
    if (query == nullptr || (machine != nullptr && machine[0] != 0))
        return ErrorInvalidParameter;
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::OpenQueryHandle); code != 0)
        return code;
    SmQueries& queries = Queries();
    std::lock_guard guard(queries.lock);
    *query = ++queries.last;
    queries.open[*query] = {};
    return ErrorSuccess;
}

uint32_t PerfAddCounters(PerfQueryHandle query, SmPerfCounterIdentifier* counters, uint32_t size)
{
    return ForEachIdentifier(EmPerfCall::AddCounters, query, counters, size,
                             [](std::vector<SmAddedCounter>& added, const SmAddedCounter& counter)
                             {
                                 const std::optional<SmSystemPerfCounterSet> set =
                                     CmSystemPerfCounterSets::Find(counter.counterSetGuid);
                                 // The instance is not checked: a name no instance has can be
                                 // added and simply yields no instances when read. The wildcard
                                 // needs only the set to exist.
                                 const bool known = set && (counter.counterId == PERF_WILDCARD_COUNTER ||
                                                            std::find(set->counters.begin(), set->counters.end(),
                                                                      counter.counterId) != set->counters.end());
                                 // Duplicates are kept, so a counter added twice is answered twice
                                 // and takes two deletions to remove.
                                 if (known)
                                     added.push_back(counter);
                                 return known ? ErrorSuccess : ErrorNotFound;
                             });
}

uint32_t PerfDeleteCounters(PerfQueryHandle query, SmPerfCounterIdentifier* counters, uint32_t size)
{
    return ForEachIdentifier(EmPerfCall::DeleteCounters, query, counters, size,
                             [](std::vector<SmAddedCounter>& added, const SmAddedCounter& counter)
                             {
                                 const auto found = std::find(added.begin(), added.end(), counter);
                                 if (found == added.end())
                                     return ErrorNotFound;
                                 added.erase(found);
                                 return ErrorSuccess;
                             });
}

// Callers can ask for the size first with a null buffer and then call again. The second answer is
// built anew and may be larger, so ErrorNotEnoughMemory can come back even then.
uint32_t PerfQueryCounterData(PerfQueryHandle query, SmPerfDataHeader* buffer, uint32_t size, uint32_t* required)
{
    if (required == nullptr)
        return ErrorInvalidParameter;
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::QueryCounterData); code != 0)
        return code;
    std::vector<SmAddedCounter> added;
    {
        SmQueries& queries = Queries();
        std::lock_guard guard(queries.lock);
        const auto own = queries.open.find(query);
        if (own == queries.open.end())
            return ErrorInvalidHandle;
        // Copied so that the answer is built without the lock; a counter added meanwhile shows up
        // in the next read.
        added = own->second;
        // Counted before the size check: asking for the size and then reading counts as 2.
        ++queries.answered;
    }
    int64_t ticks = 0;
    CmClock::QueryPerformanceCounter(ticks);
    CmAnswer answer;
    const size_t head = answer.Append(SmPerfDataHeader{0, static_cast<uint32_t>(added.size()), ticks, ticks,
                                                       CmClock::PerformanceFrequency, SystemTimeNow()});
    // Backwards for the newest-first order: A added before B is answered as B, A.
    for (auto counter = added.rbegin(); counter != added.rend(); ++counter)
        AppendCounter(answer, *counter);
    answer.Patch(head + offsetof(SmPerfDataHeader, totalSize), answer.From(head));
    *required = static_cast<uint32_t>(answer.Size());
    if (buffer == nullptr || size < answer.Size())
        return ErrorNotEnoughMemory;
    std::memcpy(buffer, answer.Data(), answer.Size());
    return ErrorSuccess;
}

uint32_t PerfCloseQueryHandle(PerfQueryHandle query)
{
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::CloseQueryHandle); code != 0)
        return code;
    SmQueries& queries = Queries();
    std::lock_guard guard(queries.lock);
    // Erasing drops the query's counters with it; a second close finds nothing and reports
    // ErrorInvalidHandle.
    return queries.open.erase(query) == 0 ? ErrorInvalidHandle : ErrorSuccess;
}

void InitializePerfQueries()
{
    Queries();
    // The result is dropped; the lookup is made only so that the state behind it gets built.
    CmSystemPerfCounterSets::Find(SmPerfGuid{});
    CmPerfCounterFaults::Initialize();
}

uint64_t CountPerfCounterDataQueries()
{
    SmQueries& queries = Queries();
    std::lock_guard guard(queries.lock);
    return queries.answered;
}
} // namespace NmPlatform
