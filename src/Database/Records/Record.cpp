#include "Database/Records/Record.h"

#include "Database/Crypto/EncryptionHelper.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr uint64_t BufferStep = 4096;

// The unset time slice: begin one millisecond after 1970, end at 1970.
const uint64_t UnsetBegin = NmTimeStamp::CmTimeSlice().GetBegin().GetTicks();
const uint64_t UnsetEnd = NmTimeStamp::CmTimeSlice().GetEnd().GetTicks();

uint32_t CheckedDataSize(uint64_t size)
{
    if (size > std::numeric_limits<uint32_t>::max())
        throw NmError::CmIntegrityError(QM_LOCATION, "A record holds at most 4294967295 data bytes!", 2);
    return static_cast<uint32_t>(size);
}

SmRecordHeader HeaderOf(const SmRecordDescription& description)
{
    const uint32_t size = CheckedDataSize(description.m_dataSize);
    return {description.m_begin.GetTicks(),
            description.m_end.GetTicks(),
            description.m_metaData,
            size,
            0,
            CmRecord::PaddingLength(size),
            0};
}
} // namespace

uint8_t CmRecord::PaddingLength(uint64_t dataSize)
{
    return static_cast<uint8_t>((Alignment - dataSize % Alignment) % Alignment);
}

CmRecord::CmRecord(const SmRecordDescription& description)
{
    const SmRecordHeader header = HeaderOf(description);
    Allocate(HeaderSize + header.m_dataSize + header.m_paddingLength);
    WriteHeader(header);
    if (header.m_dataSize > 0)
        std::memcpy(GetData(), description.m_data, header.m_dataSize);
    std::memset(GetData() + header.m_dataSize, 0, header.m_paddingLength);
}

CmRecord::CmRecord(uint64_t reservedSize, uint64_t dataSize)
{
    CheckedDataSize(reservedSize);
    const uint32_t size = CheckedDataSize(dataSize);
    Allocate(HeaderSize + reservedSize + PaddingLength(reservedSize));
    WriteHeader({UnsetBegin, UnsetEnd, 0, size, 0, PaddingLength(size), 0});
}

CmRecord::CmRecord(const std::vector<SmRecordDescription>& descriptions)
{
    SetContent(descriptions);
}

CmRecord::CmRecord(uint8_t* buffer, uint64_t size, SmView)
    : m_allocatedSize(size)
    , m_buffer(buffer)
{
}

CmRecord::CmRecord(const CmRecord& other)
{
    CopyFrom(other, false);
}

CmRecord::CmRecord(const CmRecord& other, bool deepCopy)
{
    CopyFrom(other, deepCopy);
}

CmRecord& CmRecord::operator=(const CmRecord& other)
{
    if (this != &other)
    {
        CmRecord copy(other);
        Swap(copy);
    }
    return *this;
}

CmRecord::~CmRecord()
{
    FreeBuffer();
}

void CmRecord::Swap(CmRecord& other)
{
    std::swap(m_ownsBuffer, other.m_ownsBuffer);
    std::swap(m_allocatedSize, other.m_allocatedSize);
    std::swap(m_buffer, other.m_buffer);
    m_subRecords.swap(other.m_subRecords);
}

void CmRecord::CopyFrom(const CmRecord& other, bool deepCopy)
{
    if (other.m_buffer == nullptr)
        return;
    if (!other.m_ownsBuffer && !deepCopy)
    {
        m_buffer = other.m_buffer;
        m_allocatedSize = other.m_allocatedSize;
        m_subRecords = other.m_subRecords;
        return;
    }
    Allocate(other.m_allocatedSize);
    std::memcpy(m_buffer, other.m_buffer, m_allocatedSize);
    BuildSubRecordList(GetNumberOfSubRecords());
}

void CmRecord::Allocate(uint64_t size)
{
    FreeBuffer();
    m_buffer = new uint8_t[size];
    m_allocatedSize = size;
    m_ownsBuffer = true;
}

void CmRecord::FreeBuffer()
{
    m_subRecords.clear();
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_allocatedSize = 0;
    m_ownsBuffer = false;
}

SmRecordHeader CmRecord::ReadHeader() const
{
    SmRecordHeader header{UnsetBegin, UnsetEnd, 0, 0, 0, 0, 0};
    if (m_buffer != nullptr && m_allocatedSize >= HeaderSize)
        std::memcpy(&header, m_buffer, HeaderSize);
    return header;
}

void CmRecord::WriteHeader(const SmRecordHeader& header)
{
    std::memcpy(m_buffer, &header, HeaderSize);
}

uint64_t CmRecord::GetSize() const
{
    return ReadHeader().m_dataSize;
}

uint64_t CmRecord::GetDataBytes() const
{
    return std::min<uint64_t>(ReadHeader().m_dataSize, GetMaximumDataSize());
}

uint64_t CmRecord::GetMetaData() const
{
    return ReadHeader().m_metaData;
}

void CmRecord::SetMetaData(uint64_t metaData)
{
    SmRecordHeader header = ReadHeader();
    header.m_metaData = metaData;
    WriteHeader(header);
}

uint32_t CmRecord::GetNumberOfSubRecords() const
{
    return ReadHeader().m_subRecordCount;
}

NmTimeStamp::CmTimeSlice CmRecord::GetTimeSlice() const
{
    return NmTimeStamp::CmTimeSlice(GetBeginTime(), GetEndTime());
}

NmTimeStamp::CmTimeStamp CmRecord::GetBeginTime() const
{
    return NmTimeStamp::CmTimeStamp::FromTicks(ReadHeader().m_begin);
}

NmTimeStamp::CmTimeStamp CmRecord::GetEndTime() const
{
    return NmTimeStamp::CmTimeStamp::FromTicks(ReadHeader().m_end);
}

void CmRecord::SetBeginTime(const NmTimeStamp::CmTimeStamp& begin)
{
    SmRecordHeader header = ReadHeader();
    if (header.m_subRecordCount != 0)
        return;
    header.m_begin = begin.GetTicks();
    WriteHeader(header);
}

void CmRecord::SetEndTime(const NmTimeStamp::CmTimeStamp& end)
{
    SmRecordHeader header = ReadHeader();
    if (header.m_subRecordCount != 0)
        return;
    header.m_end = end.GetTicks();
    WriteHeader(header);
}

void CmRecord::SetTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    SetBeginTime(slice.GetBegin());
    SetEndTime(slice.GetEnd());
}

uint64_t CmRecord::GetRecordSize() const
{
    const SmRecordHeader header = ReadHeader();
    return HeaderSize + header.m_dataSize + header.m_paddingLength;
}

void CmRecord::ReserveData(uint64_t size)
{
    CheckedDataSize(size);
    if (GetMaximumDataSize() >= size && m_buffer != nullptr)
        return;
    Allocate(HeaderSize + size + PaddingLength(size));
    WriteHeader({UnsetBegin, UnsetEnd, 0, 0, 0, 0, 0});
}

void CmRecord::SetData(uint64_t size, const uint8_t* bytes)
{
    m_subRecords.clear();
    SmRecordHeader header = ReadHeader();
    header.m_subRecordCount = 0;
    header.m_dataSize = CheckedDataSize(size);
    header.m_paddingLength = PaddingLength(size);
    header.m_reserved = 0;
    WriteHeader(header);
    if (bytes != nullptr && size > 0)
        std::memcpy(GetData(), bytes, size);
}

void CmRecord::AddSubRecord(const CmRecord& sub)
{
    const SmRecordHeader subHeader = sub.ReadHeader();
    SmRecordHeader header = ReadHeader();
    const uint64_t need = HeaderSize + subHeader.m_dataSize + subHeader.m_paddingLength;
    const uint64_t used = HeaderSize + uint64_t{header.m_dataSize} + header.m_paddingLength;
    const uint64_t room = m_allocatedSize > used ? m_allocatedSize - used : 0;
    if (need > room || uint64_t{header.m_dataSize} + need > std::numeric_limits<uint32_t>::max())
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Error adding sub record. It is too big to be contained in allocated buffer!", 2);
    // The count is 16 bits: one more would wrap it to 0 while the data grows.
    if (header.m_subRecordCount == MaximumSubRecords)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Error adding sub record. A record holds at most 65535 sub records!", 2);
    uint8_t* place = GetData() + header.m_dataSize;
    const SmRecordHeader written{subHeader.m_begin,
                                 subHeader.m_end,
                                 subHeader.m_metaData,
                                 subHeader.m_dataSize,
                                 0,
                                 subHeader.m_paddingLength,
                                 0};
    std::memcpy(place, &written, HeaderSize);
    if (subHeader.m_dataSize > 0)
        std::memcpy(place + HeaderSize, sub.GetData(), subHeader.m_dataSize);
    std::memset(place + HeaderSize + subHeader.m_dataSize, 0, subHeader.m_paddingLength);
    if (header.m_subRecordCount == 0)
        header.m_begin = subHeader.m_begin;
    header.m_end = subHeader.m_end;
    header.m_dataSize += static_cast<uint32_t>(need);
    ++header.m_subRecordCount;
    WriteHeader(header);
    m_subRecords.push_back(CmRecord(place, need, SmView()));
}

void CmRecord::SetContent(const std::vector<SmRecordDescription>& descriptions)
{
    if (m_buffer != nullptr && !m_ownsBuffer)
        throw NmError::CmError(QM_LOCATION, "Overwriting buffer data not owned by this instance is not allowed!");
    if (descriptions.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "A record needs at least one description for its content!", 1);
    if (descriptions.size() > MaximumSubRecords)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Error adding sub record. A record holds at most 65535 sub records!", 2);
    uint64_t required = HeaderSize;
    for (const SmRecordDescription& description : descriptions)
    {
        const uint32_t size = CheckedDataSize(description.m_dataSize);
        required += HeaderSize + size + PaddingLength(size);
    }
    CheckedDataSize(required - HeaderSize);
    if (required > m_allocatedSize || (m_allocatedSize > BufferStep && required < m_allocatedSize / 2))
        Allocate(required / BufferStep * BufferStep + BufferStep);
    m_subRecords.clear();
    WriteHeader({descriptions.front().m_begin.GetTicks(), descriptions.back().m_end.GetTicks(), 0,
                 static_cast<uint32_t>(required - HeaderSize), static_cast<uint16_t>(descriptions.size()), 0, 0});
    uint8_t* place = GetData();
    for (const SmRecordDescription& description : descriptions)
    {
        const SmRecordHeader header = HeaderOf(description);
        std::memcpy(place, &header, HeaderSize);
        if (header.m_dataSize > 0)
            std::memcpy(place + HeaderSize, description.m_data, header.m_dataSize);
        std::memset(place + HeaderSize + header.m_dataSize, 0, header.m_paddingLength);
        const uint64_t size = HeaderSize + header.m_dataSize + header.m_paddingLength;
        m_subRecords.push_back(CmRecord(place, size, SmView()));
        place += size;
    }
}

uint32_t CmRecord::BuildSubRecordList(uint64_t maximum)
{
    m_subRecords.clear();
    if (m_buffer == nullptr || m_allocatedSize < HeaderSize)
        return 0;
    SmRecordHeader header = ReadHeader();
    // A header read from a file may claim more data than the buffer holds.
    const uint64_t dataBytes = std::min<uint64_t>(header.m_dataSize, m_allocatedSize - HeaderSize);
    const uint64_t limit = std::min<uint64_t>(maximum, MaximumSubRecords);
    std::vector<std::pair<uint64_t, uint64_t>> found;
    uint64_t offset = 0;
    while (found.size() < limit && dataBytes - offset >= HeaderSize)
    {
        SmRecordHeader sub{};
        std::memcpy(&sub, GetData() + offset, HeaderSize);
        const uint64_t size = HeaderSize + uint64_t{sub.m_dataSize} + sub.m_paddingLength;
        if (sub.m_begin > sub.m_end || sub.m_subRecordCount != 0 || size > dataBytes - offset ||
            sub.m_begin < header.m_begin || sub.m_end > header.m_end)
            break;
        found.emplace_back(offset, size);
        offset += size;
    }
    header.m_subRecordCount = static_cast<uint16_t>(found.size());
    WriteHeader(header);
    for (const auto& [at, size] : found)
        m_subRecords.push_back(CmRecord(GetData() + at, size, SmView()));
    return static_cast<uint32_t>(found.size());
}

bool CmRecord::TrimSubRecords(const NmTimeStamp::CmTimeStamp& time)
{
    SmRecordHeader header = ReadHeader();
    if (header.m_subRecordCount == 0 || m_subRecords.empty())
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Invalid function usage : it can be applied only to records with sub records.", 0);
    if (m_subRecords.front().GetEndTime() > time)
        return false;
    while (m_subRecords.back().GetEndTime() > time)
    {
        header.m_dataSize -= static_cast<uint32_t>(m_subRecords.back().GetRecordSize());
        --header.m_subRecordCount;
        m_subRecords.pop_back();
        header.m_end = m_subRecords.back().GetEndTime().GetTicks();
    }
    WriteHeader(header);
    return true;
}

void CmRecord::EncryptRecord(std::string password, CmRecord& target, uint32_t algorithm, uint64_t sizeToEncrypt) const
{
    if (GetDataBytes() == 0)
        throw std::invalid_argument("Record has no data to encrypt");
    try
    {
        if (sizeToEncrypt > 0)
            EncryptPartial(password, target, algorithm, sizeToEncrypt);
        else
        {
            const std::string cipher =
                CmEncryptionHelper::EncryptMediaData(algorithm, password, GetData(), GetDataBytes());
            target.ReserveData(cipher.size());
            target.SetData(cipher.size(), reinterpret_cast<const uint8_t*>(cipher.data()));
        }
        target.SetBeginTime(GetBeginTime());
        target.SetEndTime(GetEndTime());
        target.SetMetaData(GetMetaData());
    }
    catch (const NmError::CmError& error)
    {
        std::fill(password.begin(), password.end(), '\0');
        throw NmError::CmError(QM_LOCATION, "Error encrypting record!", error);
    }
    std::fill(password.begin(), password.end(), '\0');
}

void CmRecord::DecryptRecord(std::string password, CmRecord& target, uint32_t algorithm, uint64_t sizeToEncrypt) const
{
    if (GetDataBytes() == 0)
        throw std::invalid_argument("Record has no data to decrypt");
    try
    {
        if (sizeToEncrypt > 0)
            DecryptPartial(password, target, algorithm, sizeToEncrypt);
        else
        {
            const std::string clear =
                CmEncryptionHelper::DecryptMediaData(password, algorithm, GetData(), GetDataBytes());
            if (clear.empty())
                throw NmError::CmError(QM_LOCATION, "Decryption failed. Most likely the password is wrong!");
            target.ReserveData(clear.size());
            target.SetData(clear.size(), reinterpret_cast<const uint8_t*>(clear.data()));
        }
        SmRecordHeader header = target.ReadHeader();
        header.m_begin = ReadHeader().m_begin;
        header.m_end = ReadHeader().m_end;
        header.m_metaData = GetMetaData();
        target.WriteHeader(header);
        target.BuildSubRecordList(std::numeric_limits<uint64_t>::max());
    }
    catch (const NmError::CmError& error)
    {
        std::fill(password.begin(), password.end(), '\0');
        throw NmError::CmError(QM_LOCATION, "Error decrypting record!", error);
    }
    std::fill(password.begin(), password.end(), '\0');
}

void CmRecord::EncryptPartial(const std::string& password, CmRecord& target, uint32_t algorithm,
                              uint64_t sizeToEncrypt) const
{
    const uint64_t size = GetDataBytes();
    const uint64_t encrypted = std::min(size, sizeToEncrypt);
    const std::string cipher = CmEncryptionHelper::EncryptMediaData(algorithm, password, GetData(), encrypted);
    const uint64_t targetSize = 4 + cipher.size() + (size - encrypted);
    target.ReserveData(targetSize);
    target.SetData(targetSize, nullptr);
    const int32_t length = static_cast<int32_t>(cipher.size());
    std::memcpy(target.GetData(), &length, 4);
    std::memcpy(target.GetData() + 4, cipher.data(), cipher.size());
    std::memcpy(target.GetData() + 4 + cipher.size(), GetData() + encrypted, size - encrypted);
}

void CmRecord::DecryptPartial(const std::string& password, CmRecord& target, uint32_t algorithm,
                              uint64_t sizeToEncrypt) const
{
    const uint64_t size = GetDataBytes();
    // Data shorter than the length word holds no valid count at all.
    int32_t length = -1;
    if (size >= 4)
        std::memcpy(&length, GetData(), 4);
    if (size < 4 || length < 0 || static_cast<uint64_t>(length) > size - 4)
        throw NmError::CmError(QM_LOCATION, "The number of encrypted bytes is invalid!");
    const uint64_t cipherSize = static_cast<uint64_t>(length);
    const std::string clear = CmEncryptionHelper::DecryptMediaData(password, algorithm, GetData() + 4, cipherSize);
    if (clear.empty())
        throw NmError::CmError(QM_LOCATION, "Decryption failed. Most likely the password is wrong!");
    const uint64_t kept = std::min<uint64_t>(sizeToEncrypt, clear.size());
    const uint64_t rest = size - cipherSize - 4;
    target.ReserveData(kept + rest);
    target.SetData(kept + rest, nullptr);
    std::memcpy(target.GetData(), clear.data(), kept);
    std::memcpy(target.GetData() + kept, GetData() + 4 + cipherSize, rest);
}
} // namespace NmDatabase
