// Decode peer bytes as one data record; whatever decodes must encode again to a record that
// decodes to the same bytes.
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace NmToolkit;

// The record of `data` without properties; aborts when size and bytes written disagree.
std::vector<uint8_t> Encode(const ImData& data)
{
    std::vector<uint8_t> record(GetSerializedSize(data, {}));
    uint8_t* cursor = record.data();
    if (SerializeData(data, {}, cursor) != !record.empty() || cursor != record.data() + record.size())
        std::abort();
    return record;
}

// Decodes from an exactly sized copy, so a read past the record is a heap overflow.
std::unique_ptr<ImData> Decode(const std::vector<uint8_t>& bytes)
{
    const std::vector<uint8_t> copy(bytes);
    const uint8_t* cursor = copy.data();
    ImData* data = nullptr;
    if (!DeserializeData(cursor, copy.size(), data))
    {
        if (data != nullptr || cursor != copy.data())
            std::abort();
        return nullptr;
    }
    if (data == nullptr || cursor < copy.data() || cursor > copy.data() + copy.size())
        std::abort();
    return std::unique_ptr<ImData>(data);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    try
    {
        const std::unique_ptr<ImData> data = Decode(std::vector<uint8_t>(input, input + size));
        if (!data)
            return 0;
        const std::vector<uint8_t> record = Encode(*data);
        if (record.empty())
            std::abort();
        const std::unique_ptr<ImData> again = Decode(record);
        if (!again || Encode(*again) != record)
            std::abort();
    }
    catch (const ImToolkitError&)
    {
        // Error records, and reports that are no live status document.
    }
    catch (const NmError::CmError&)
    {
        // Malformed reports, times a time stamp cannot hold, packets the media factory refuses.
    }
    return 0;
}
