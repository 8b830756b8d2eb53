/*
 * Sizes a recorded signature by rebuilding it from its bytes, which are remembered only once that
 * has worked, so a failed parse is not taken as counted.
 */
#include "Database/ExportDatabase/RecordedSignatureHelper.h"

#include "Database/Security/Signature.h"

namespace NmDatabase::ExportDatabase
{
uint64_t CmRecordedSignatureHelper::GetSignatureSize(const std::vector<uint8_t>& bytes)
{
    if (bytes == m_lastBytes)
        return 0;
    const uint64_t size = Signatures::CmSignature::CreateFromBuffer(bytes)->GetResult().GetSize();
    m_lastBytes = bytes;
    return size;
}
} // namespace NmDatabase::ExportDatabase
