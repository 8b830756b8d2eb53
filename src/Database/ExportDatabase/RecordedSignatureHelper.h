#pragma once

#include <cstdint>
#include <vector>

// Counts each distinct recorded signature once while the size of an export is estimated.
namespace NmDatabase::ExportDatabase
{
class IRecordedSignatureHelper
{
public:
    // The stored size of the signature in `bytes`, or 0 when they are the last bytes given.
    virtual uint64_t GetSignatureSize(const std::vector<uint8_t>& bytes) = 0;
    virtual ~IRecordedSignatureHelper() = default;
};

class CmRecordedSignatureHelper : public IRecordedSignatureHelper
{
public:
    uint64_t GetSignatureSize(const std::vector<uint8_t>& bytes) override;

private:
    std::vector<uint8_t> m_lastBytes;
};
} // namespace NmDatabase::ExportDatabase
