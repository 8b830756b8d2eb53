// Stored signatures as they come from tables and exports, in both forms: whatever the bytes hold,
// loading ends in the system's own error, never a crash, a standard-library exception, a deep
// recursion or an allocation the bytes did not pay for.
#include "Database/Security/Signature.h"

#include "Primitives/Common/Error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        const std::unique_ptr<NmDatabase::Signatures::CmSignature> signature =
            NmDatabase::Signatures::CmSignature::CreateFromBuffer(std::vector<uint8_t>(data, data + size));
        std::string hash;
        signature->ComputeHash(hash);
        signature->VerifySignature();
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
