#include "Database/Protocol/FixedResponses.h"

#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmWholeResponse::CmWholeResponse(uint16_t type, uint8_t* body, size_t size, const char* sendMessage,
                                 const char* receiveMessage)
    : CmResponse(type)
    , m_body(body)
    , m_size(size)
    , m_sendMessage(sendMessage)
    , m_receiveMessage(receiveMessage)
{
}

bool CmWholeResponse::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        CmResponse::SendResponse(output);
        output.WriteBytes(m_body, m_size);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_sendMessage, CmResponseError::SendKind, error);
    }
}

bool CmWholeResponse::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        input.ReadBytes(m_body, m_size);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_receiveMessage, CmResponseError::ReceiveKind, error);
    }
}

CmFixedIncrementalResponse::CmFixedIncrementalResponse(uint16_t type, uint8_t* body, size_t size,
                                                       const char* sendMessage, const char* receiveMessage)
    : CmIncrementalResponse(type, sendMessage, receiveMessage)
    , m_body(body)
    , m_size(size)
{
}

CmResponseVersion::CmResponseVersion(uint32_t first, uint32_t second)
    : CmWholeResponse(1, m_fixed, sizeof m_fixed, "Error sending version response!",
                      "Error receiving version response!")
{
    StoreNet32(&m_fixed[0], first);
    StoreNet32(&m_fixed[4], second);
}

uint32_t CmResponseVersion::GetFirst() const
{
    return LoadNet32(&m_fixed[0]);
}

uint32_t CmResponseVersion::GetSecond() const
{
    return LoadNet32(&m_fixed[4]);
}

CmResponseSuccess::CmResponseSuccess(uint64_t value)
    : CmWholeResponse(2, m_fixed, sizeof m_fixed, "Error sending success response!",
                      "Error receiving success response!")
{
    StoreNet64(&m_fixed[0], value);
}

uint64_t CmResponseSuccess::GetValue() const
{
    return LoadNet64(&m_fixed[0]);
}

CmResponseInteger::CmResponseInteger(uint64_t first, uint64_t second)
    : CmFixedIncrementalResponse(4, m_fixed, sizeof m_fixed, "Error sending integer response!",
                                 "Error receiving integer response!")
{
    StoreNet64(&m_fixed[0], first);
    StoreNet64(&m_fixed[8], second);
}

uint64_t CmResponseInteger::GetFirst() const
{
    return LoadNet64(&m_fixed[0]);
}

uint64_t CmResponseInteger::GetSecond() const
{
    return LoadNet64(&m_fixed[8]);
}

CmResponseTimeStamp::CmResponseTimeStamp(const std::array<const NmTimeStamp::CmTimeStamp*, Count>& stamps)
    : CmFixedIncrementalResponse(5, m_fixed, sizeof m_fixed, "Error sending time stamp response!",
                                 "Error receiving time stamp response!")
{
    for (size_t i = 0; i < Count; ++i)
    {
        if (stamps[i] == nullptr)
            continue;
        m_fixed[i] = 1;
        StoreNet64(&m_fixed[8 + 8 * i], TimeStampToWire(*stamps[i]));
    }
}

bool CmResponseTimeStamp::IsPresent(size_t index) const
{
    return index < Count && m_fixed[index] != 0;
}

NmTimeStamp::CmTimeStamp CmResponseTimeStamp::GetTimeStamp(size_t index) const
{
    return index < Count ? TimeStampFromWire(LoadNet64(&m_fixed[8 + 8 * index])) : NmTimeStamp::CmTimeStamp();
}

CmResponseTable::CmResponseTable(uint32_t handle)
    : CmFixedIncrementalResponse(8, m_fixed, sizeof m_fixed, "Error sending table response!",
                                 "Error receiving table response!")
{
    StoreNet32(&m_fixed[0], handle);
}

uint32_t CmResponseTable::GetHandle() const
{
    return LoadNet32(&m_fixed[0]);
}

CmResponseCursor::CmResponseCursor(uint32_t handle)
    : CmFixedIncrementalResponse(10, m_fixed, sizeof m_fixed, "Error sending cursor response!",
                                 "Error receiving cursor response!")
{
    StoreNet32(&m_fixed[0], handle);
}

uint32_t CmResponseCursor::GetHandle() const
{
    return LoadNet32(&m_fixed[0]);
}

CmResponseDump::CmResponseDump(uint64_t handle)
    : CmWholeResponse(9, m_fixed, sizeof m_fixed, "Error sending dump response!", "Error receiving dump response!")
{
    StoreNet64(&m_fixed[0], handle);
}

uint64_t CmResponseDump::GetHandle() const
{
    return LoadNet64(&m_fixed[0]);
}

CmResponseDiskUsage::CmResponseDiskUsage(uint64_t used, uint64_t available, uint64_t archived)
    : CmWholeResponse(22, m_fixed, sizeof m_fixed, "Error sending disk usage response!",
                      "Error receiving disk usage response!")
{
    StoreNet64(&m_fixed[0], used);
    StoreNet64(&m_fixed[8], available);
    StoreNet64(&m_fixed[16], archived);
}

uint64_t CmResponseDiskUsage::GetUsed() const
{
    return LoadNet64(&m_fixed[0]);
}

uint64_t CmResponseDiskUsage::GetAvailable() const
{
    return LoadNet64(&m_fixed[8]);
}

uint64_t CmResponseDiskUsage::GetArchived() const
{
    return LoadNet64(&m_fixed[16]);
}

CmResponseConfigurationOfTable::CmResponseConfigurationOfTable()
    : CmWholeResponse(25, m_fixed, sizeof m_fixed, "Error sending configuration of table response!",
                      "Error receiving configuration of table response!")
{
}

CmResponseConfigurationOfTable::CmResponseConfigurationOfTable(const SmTableBankCacheInformation& table)
    : CmResponseConfigurationOfTable()
{
    StoreNet16(&m_fixed[0], static_cast<uint16_t>(table.m_info.m_signingAlgorithm));
    StoreNet16(&m_fixed[2], static_cast<uint16_t>(table.m_info.m_encryptionAlgorithm));
    StoreNet32(&m_fixed[4], static_cast<uint32_t>(table.m_info.m_sizeToEncrypt));
}

uint16_t CmResponseConfigurationOfTable::GetSigningAlgorithm() const
{
    return LoadNet16(&m_fixed[0]);
}

uint16_t CmResponseConfigurationOfTable::GetEncryptionAlgorithm() const
{
    return LoadNet16(&m_fixed[2]);
}

uint32_t CmResponseConfigurationOfTable::GetSizeToEncrypt() const
{
    return LoadNet32(&m_fixed[4]);
}
} // namespace NmDatabase
