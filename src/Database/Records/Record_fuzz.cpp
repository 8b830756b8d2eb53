// Stored records as they come from block files and peers: the sub-record walk and both
// decryptions must stay inside the buffer whatever the bytes claim, and fail only with the
// system's own errors.
#include "Database/Records/Record.h"
#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < NmDatabase::CmRecord::HeaderSize)
        return 0;
    NmDatabase::CmRecord record(size - NmDatabase::CmRecord::HeaderSize, 0);
    std::memcpy(record.GetBuffer(), data, size);
    record.BuildSubRecordList(std::numeric_limits<uint64_t>::max());
    for (uint64_t sizeToEncrypt : {uint64_t{0}, uint64_t{64}})
    {
        NmDatabase::CmRecord target(0, 0);
        try
        {
            record.DecryptRecord(std::string(32, 'k'), target, 2, sizeToEncrypt);
            target.BuildSubRecordList(std::numeric_limits<uint64_t>::max());
        }
        catch (const NmError::CmError&)
        {
        }
        catch (const std::invalid_argument&)
        {
            // A record without data: the documented answer, not a fault.
        }
    }
    return 0;
}
