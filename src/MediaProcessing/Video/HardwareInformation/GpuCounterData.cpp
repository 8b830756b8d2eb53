/*
 * Turns the binary answer of a counter query into three lists of raw records. ReadGpuCounterData
 * walks the blocks and gives ReadBlock a CmSpan that covers just the block at hand; ReadBlock
 * picks a reader by position and type, and the readers step from instance to instance by the sizes
 * found in the data. A size is checked against the span before it is used for a step, so offsets
 * stay inside the block. A misfit travels up as an empty optional or false and ends the walk,
 * while the records already appended stay in the output.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuCounterData.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/PerfCounters/PerfQuery.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace NmHardwareInformation
{
namespace
{
using namespace NmPlatform;

// Reads structures out of one stretch of the answer; a read past the stretch gives nothing.
class CmSpan
{
public:
    CmSpan(const uint8_t* data, size_t begin, size_t end)
        : m_data(data)
        , m_begin(begin)
        , m_end(end)
    {
    }

    size_t End() const { return m_end; }

    template <typename Item> std::optional<Item> Read(size_t at) const
    {
        // The offset is compared with m_end before the subtraction, as the unsigned difference
        // would otherwise wrap to a huge number. In a span from 40 to 100 a uint64_t reads at 92,
        // but at 93 only 7 bytes are left and nothing is returned.
        if (at < m_begin || at > m_end || m_end - at < sizeof(Item))
            return std::nullopt;
        Item item;
        // Copied rather than accessed through a cast pointer, because `at` follows sizes from the
        // data and need not be aligned for Item. Item has to be trivially copyable.
        std::memcpy(&item, m_data + at, sizeof item);
        return item;
    }

    // The zero-terminated UTF-16 name from `at` up to `end`; nothing without its zero.
    std::optional<std::wstring> Name(size_t at, size_t end) const
    {
        std::wstring name;
        // `end` is the end of the instance header's stretch, which can lie before the end of the
        // span, so it needs its own test besides the one in Read.
        for (; at + sizeof(char16_t) <= end; at += sizeof(char16_t))
        {
            const std::optional<char16_t> character = Read<char16_t>(at);
            if (!character)
                return std::nullopt;
            if (*character == 0)
                return name;
            name.push_back(static_cast<wchar_t>(*character));
        }
        return std::nullopt;
    }

private:
    const uint8_t* m_data;
    size_t m_begin;
    size_t m_end;
};

struct SmInstance
{
    uint32_t id;
    std::wstring name;
    size_t items; // where its first counter data item starts
};

// The instance header and name at `at`.
std::optional<SmInstance> ReadInstance(const CmSpan& block, size_t at)
{
    const std::optional<SmPerfInstanceHeader> header = block.Read<SmPerfInstanceHeader>(at);
    // A size below the header's own would let the name start past its end or keep the walk on the
    // spot. The subtraction cannot wrap, since the successful Read proved that `at` lies before
    // End().
    if (!header || header->size < sizeof *header || header->size > block.End() - at)
        return std::nullopt;
    std::optional<std::wstring> name = block.Name(at + sizeof *header, at + header->size);
    if (!name)
        return std::nullopt;
    // The items start after the full stated size, not after the name's zero, so padding behind the
    // name is stepped over.
    return SmInstance{header->instanceId, std::move(*name), at + header->size};
}

// The value of the counter data item at `at`, and where the next item starts.
std::optional<std::pair<uint64_t, size_t>> ReadItem(const CmSpan& block, size_t at)
{
    const std::optional<SmPerfCounterData> item = block.Read<SmPerfCounterData>(at);
    // The stated size counts the item's head as well as its value. An item with room for fewer
    // than eight value bytes is refused, which ends the reading of the block.
    if (!item || item->size < sizeof *item + sizeof(uint64_t) || item->size > block.End() - at)
        return std::nullopt;
    const std::optional<uint64_t> value = block.Read<uint64_t>(at + sizeof *item);
    if (!value)
        return std::nullopt;
    return std::pair{*value, at + item->size};
}

// Each instance of a one-counter block: `take` gets its id, name and value. False when an
// instance does not fit.
template <typename Take> bool ReadSingleCounterInstances(const CmSpan& block, size_t at, Take take)
{
    const std::optional<SmPerfMultiInstances> instances = block.Read<SmPerfMultiInstances>(at);
    if (!instances)
        return false;
    at += sizeof *instances;
    // The count comes from the data, but a too large one does no harm to the walk: the first
    // instance that does not fit returns false.
    for (uint32_t i = 0; i < instances->instances; ++i)
    {
        const std::optional<SmInstance> instance = ReadInstance(block, at);
        const auto item = instance ? ReadItem(block, instance->items) : std::nullopt;
        if (!item)
            return false;
        // Only the hand-over is skipped for a zero; the position still moves on below, so the next
        // instance is found.
        if (item->first != 0)
            take(*instance, item->first);
        at = item->second;
    }
    return true;
}

bool ReadProcessMemory(const CmSpan& block, size_t at, std::vector<SmRawProcessMemoryData>& out)
{
    const std::optional<SmPerfMultiCounters> list = block.Read<SmPerfMultiCounters>(at);
    // Dividing the room by the id size avoids a product that could overflow: with 16 bytes behind
    // the head, at most four ids are accepted. It also bounds the allocation of `ids` by the size
    // of the block.
    if (!list || list->size < sizeof *list || list->size > block.End() - at ||
        (list->size - sizeof *list) / sizeof(uint32_t) < list->counters)
        return false;
    std::vector<uint32_t> ids(list->counters);
    // The optional is dereferenced without a test because the check above has placed all the ids
    // inside the list, and the list inside the block.
    for (uint32_t i = 0; i < list->counters; ++i)
        ids[i] = *block.Read<uint32_t>(at + sizeof *list + i * sizeof(uint32_t));
    at += list->size;
    const std::optional<SmPerfMultiInstances> instances = block.Read<SmPerfMultiInstances>(at);
    if (!instances)
        return false;
    at += sizeof *instances;
    // The count comes with the answer: no more than could fit in what is left is reserved.
    const size_t smallest = sizeof(SmPerfInstanceHeader) + sizeof(char16_t);
    out.reserve(std::min<size_t>(instances->instances, (block.End() - at) / smallest));
    for (uint32_t i = 0; i < instances->instances; ++i)
    {
        const std::optional<SmInstance> instance = ReadInstance(block, at);
        if (!instance)
            return false;
        // The three values start at 0 and stay so for a counter the id list does not name.
        SmRawProcessMemoryData record{instance->id, instance->name, 0, 0, 0};
        at = instance->items;
        // An instance carries one item per listed id, in the list's order. With ids 1, 4, 5, 7 and
        // values 30, 20, 10, 99 the record gets 30 committed, 20 dedicated and 10 shared; the 99
        // is read only to step over it.
        for (const uint32_t id : ids)
        {
            const auto item = ReadItem(block, at);
            if (!item)
                return false;
            if (id == 5)
                record.sharedUsage = item->first;
            else if (id == 4)
                record.dedicatedUsage = item->first;
            else if (id == 1)
                record.totalCommitted = item->first;
            at = item->second;
        }
        // Appended after the last item was read, so a truncated instance leaves no half-filled
        // record behind.
        out.push_back(std::move(record));
    }
    return true;
}

void Warn(const std::string& text)
{
    OutputDebugStringA(("CmGpuUtilizationRetriever::FillRawCounterData - Warning: " + text).c_str());
}

void WarnUnrecognized()
{
    Warn("encountered unrecognized counter index - ignoring");
}

// One block by its position; false when something in it does not fit.
bool ReadBlock(const CmSpan& block, size_t at, uint32_t position, uint32_t type, uint64_t time100ns,
               SmRawGpuCounters& counters)
{
    // A type that is neither of the two handled here falls through to the final return: the block
    // is passed over without a message and the walk goes on.
    if (type == PERF_MULTIPLE_INSTANCES)
    {
        if (position == 1)
            return ReadSingleCounterInstances(block, at,
                                              [&](const SmInstance& instance, uint64_t value) {
                                                  counters.adapterMemory.push_back({instance.id, instance.name, value});
                                              });
        if (position == 2)
            return ReadSingleCounterInstances(
                block, at,
                [&](const SmInstance& instance, uint64_t value) {
                    // The records of one query all carry the same time stamp, the one in the
                    // answer's header.
                    counters.engines.push_back({instance.id, instance.name, time100ns, value});
                });
        WarnUnrecognized();
    }
    else if (type == PERF_COUNTERSET)
    {
        if (position == 0)
            return ReadProcessMemory(block, at, counters.processMemory);
        WarnUnrecognized();
    }
    return true;
}
} // namespace

bool ReadGpuCounterData(const uint8_t* data, size_t size, SmRawGpuCounters& counters)
{
    const CmSpan answer(data, 0, size);
    const std::optional<SmPerfDataHeader> header = answer.Read<SmPerfDataHeader>(0);
    // An answer too short for its header counts as zero blocks and so takes the same way out,
    // reporting 0/3. Past the test below, the header is known to be present.
    const uint32_t count = header ? header->numCounters : 0;
    if (count != 3)
    {
        OutputDebugStringA(("CmGpuUtilizationRetriever::ThreadFunction - Incorrect number of counters in "
                            "PPERF_DATA_HEADER instance (" +
                            std::to_string(count) + "/3)")
                               .c_str());
        return false;
    }
    size_t at = sizeof *header;
    for (uint32_t position = 0; position < count; ++position)
    {
        const std::optional<SmPerfCounterHeader> block = answer.Read<SmPerfCounterHeader>(at);
        // The lower bound makes each step move forward by at least a block header; the upper one
        // keeps the block inside the answer.
        if (!block || block->size < sizeof *block || block->size > size - at)
            break;
        // Limiting the readers to this block keeps a wrong instance size from running into the
        // next block's bytes.
        const CmSpan inside(data, at, at + block->size);
        // The contents of a block with a bad status are not looked at, but its size still leads to
        // the next block, so the positions of the later ones hold.
        if (block->status != 0)
            Warn("counter header with bad status (#" + std::to_string(block->status) + ") encountered - ignoring");
        else if (!ReadBlock(inside, at + sizeof *block, position, block->type,
                            static_cast<uint64_t>(header->perfTime100NSec), counters))
            break;
        at += block->size;
    }
    // True also when the walk broke off early: the result tells only that the block count was
    // right, not that the lists are complete.
    return true;
}
} // namespace NmHardwareInformation
