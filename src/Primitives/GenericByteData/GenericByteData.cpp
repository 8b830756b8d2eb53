/*
 * Holds one packet of the media format as a buffer pointer plus a header and a payload length,
 * whose sum is the packet's size. Constructors over a buffer go through Attach, which checks the
 * length fields before it accepts the bytes; Allocate and Adopt go through Install, which writes a
 * fresh header; copies go through CopyFrom. Release gives up a buffer and frees it only when
 * m_owner is set. Field access is bounded by the two lengths, so they must stay true to the
 * buffer. Subclasses steer framing and field access through the virtual type and header length
 * methods.
 */
#include "Primitives/GenericByteData/GenericByteData.h"

#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/GenericByteData/StreamPacketBody.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace NmGenericByteData
{
CmGenericByteData::CmGenericByteData() = default;

CmGenericByteData::CmGenericByteData(bool releaseOnDestroy)
    : m_releaseOnDestroy(releaseOnDestroy)
{
}

CmGenericByteData::CmGenericByteData(const void* data, uint64_t length)
{
    Attach(data, length);
}

CmGenericByteData::CmGenericByteData(const void* data, uint64_t length, SmPacketBytes& read)
{
    Attach(data, length);
    // No other thread sees the object before its constructor returns: no lock.
    read = {m_buffer, m_headerLength + m_payloadLength, TypeLocked()};
}

// Ownership moves last: until bytes.release() the unique_ptr still holds the array, so a refused
// buffer is left with the caller. The array is later freed whole even when the packet fills only
// part of it.
CmGenericByteData::CmGenericByteData(std::unique_ptr<uint8_t[]>& bytes, uint64_t length)
{
    Attach(bytes.get(), length);
    if (m_buffer == nullptr)
        return;
    // No other thread sees the object before its constructor returns: no lock for these.
    m_owner = true;
    m_releaseOnDestroy = true;
    bytes.release();
}

CmGenericByteData::CmGenericByteData(const CmGenericByteData& other)
    : CmGenericByteDataOS()
{
    CopyFrom(other);
}

CmGenericByteData& CmGenericByteData::operator=(const CmGenericByteData& other)
{
    if (this == &other)
        return *this;
    const auto guard = Guard();
    // Release has to see the old m_owner: with the flag set first, a view would delete its
    // caller's bytes. Set afterwards, it makes the object own the copy that CopyFrom allocates.
    Release();
    m_owner = true;
    CopyFrom(other);
    return *this;
}

CmGenericByteData::~CmGenericByteData()
{
    if (m_releaseOnDestroy)
        Release();
}

bool CmGenericByteData::IsValidType(uint32_t type) const
{
    return IsBlockType(type) || IsSinglePacketType(type) || type == kMultiPacketType;
}

// The base class refuses every size, so Allocate and Adopt fail on it; a subclass that is to build
// packets must override this.
bool CmGenericByteData::CanAllocate(uint64_t, bool) const
{
    return false;
}

uint64_t CmGenericByteData::GetHeaderLength(uint32_t type) const
{
    if (type == kRawJPEGType)
        return 0;
    if (type < kFirstBlockType || type > kLastBlockType)
        return kBaseHeaderLength;
    const auto guard = Guard();
    // The extension word says how many header bytes follow the fixed part.
    if (m_buffer != nullptr && m_headerLength + m_payloadLength >= 4)
        return kBlockHeaderLength + ReadBigEndian16(m_buffer + 2);
    return kBlockHeaderLength;
}

uint32_t CmGenericByteData::GetDefaultType() const
{
    return kMultiPacketType;
}

void CmGenericByteData::Release()
{
    if (m_buffer != nullptr && m_owner)
        delete[] m_buffer;
    Reset();
}

void CmGenericByteData::Reset()
{
    m_buffer = nullptr;
    m_allocated = false;
    m_headerLength = 0;
    m_payloadLength = 0;
}

// Puts the whole buffer in place provisionally, works out the header length from it, then lets
// FramePacket decide. Given 50 bytes with a 32-byte header and a stored total of 40, the view ends
// up with 8 payload bytes and the last 10 stay outside.
void CmGenericByteData::Attach(const void* data, uint64_t length)
{
    // Only constructors call it: no other thread sees the object yet, so no lock.
    Reset();
    if (data == nullptr || length < kBaseHeaderLength)
        return;
    // Views may be written through by their setters; the caller's buffer is the packet.
    m_buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    // A block's header length is read from the buffer, which must be in place for it.
    m_headerLength = kBaseHeaderLength;
    m_payloadLength = length - kBaseHeaderLength;
    const uint64_t header = GetHeaderLength(ReadBigEndian16(m_buffer));
    const uint64_t total = FramePacket(m_buffer, length, header);
    if (total == 0)
    {
        Reset();
        return;
    }
    m_headerLength = header;
    m_payloadLength = total - header;
    m_allocated = false;
    m_owner = false;
}

// A header length of 0, as for a JPEG, skips the length field. With 50 bytes and a 32-byte header,
// a stored total of 40 gives 40, and 0 means not stated and gives 50, while 60 runs past the end
// and 32 leaves no payload, so both give 0.
uint64_t CmGenericByteData::FramePacket(const uint8_t* data, uint64_t length, uint64_t header)
{
    uint64_t total = length;
    if (header >= kBaseHeaderLength && header <= length)
    {
        const uint64_t fromHeader = PacketLengthFromHeader(data, length);
        total = fromHeader != 0 ? fromHeader : length;
    }
    // Lengths come from the peer: the packet must lie inside the buffer and carry a payload.
    return total > length || header >= total ? 0 : total;
}

// A block stores its extension and payload lengths separately, so they are added to the fixed
// part; the other types store the total at byte 2. The sum is made in 64 bits, where a 32-bit and
// a 16-bit length cannot overflow it.
uint64_t CmGenericByteData::PacketLengthFromHeader(const uint8_t* data, uint64_t size)
{
    const uint32_t type = ReadBigEndian16(data);
    if (type == kRawJPEGType)
        return 0;
    if (type >= kFirstBlockType && type <= kLastBlockType)
    {
        uint64_t length = kBlockHeaderLength;
        if (size >= 4)
            length += ReadBigEndian16(data + 2);
        if (size >= 12)
            length += ReadBigEndian32(data + 8);
        return length;
    }
    return size >= 6 ? ReadBigEndian32(data + 2) : 0;
}

bool CmGenericByteData::Allocate(uint64_t payloadSize)
{
    return Install(nullptr, payloadSize);
}

bool CmGenericByteData::Adopt(uint8_t* buffer, uint64_t payloadSize)
{
    // Install takes null as a request to allocate, so a null buffer must be turned away here.
    return buffer != nullptr && Install(buffer, payloadSize);
}

bool CmGenericByteData::Install(uint8_t* buffer, uint64_t payloadSize)
{
    const auto guard = Guard();
    if (payloadSize == 0 || !CanAllocate(payloadSize, m_releaseOnDestroy))
        return false;
    const uint32_t type = GetDefaultType();
    const bool block = type >= kFirstBlockType && type <= kLastBlockType;
    // The length field is 32 bits wide (a block's payload length, else the total); a size it
    // cannot hold would make a packet whose header lies about its length.
    constexpr uint64_t fieldLimit = std::numeric_limits<uint32_t>::max();
    // Where the field holds the total, the header counts too: a 42-byte header leaves at most
    // 4,294,967,253 payload bytes. The min keeps the subtraction from wrapping below 0.
    if (block ? payloadSize > fieldLimit
              : type != kRawJPEGType && payloadSize > fieldLimit - std::min(fieldLimit, GetHeaderLength(type)))
        return false;

    // The refusals come before this point, so a refused call keeps the old packet. The header
    // length is asked for after it, because a block's would otherwise include the extension of the
    // old buffer.
    Release();
    const uint64_t header = GetHeaderLength(type);
    m_buffer = buffer != nullptr ? buffer : new uint8_t[header + payloadSize];
    m_allocated = true;
    std::memset(m_buffer, 0, header);
    m_headerLength = header;
    m_payloadLength = payloadSize;
    if (header >= 2)
        WriteBigEndian16(m_buffer, static_cast<uint16_t>(type));
    if (block)
    {
        if (header >= 12)
            WriteBigEndian32(m_buffer + 8, static_cast<uint32_t>(payloadSize));
    }
    else if (type != kRawJPEGType && header >= 6)
        WriteBigEndian32(m_buffer + 2, static_cast<uint32_t>(header + payloadSize));
    return true;
}

// The caller must have given up its buffer already, as m_buffer is overwritten without a delete.
// An empty source leaves this object empty, and bytes beyond the source's packet are not copied.
void CmGenericByteData::CopyFrom(const CmGenericByteData& other)
{
    const auto guard = other.Guard();
    const uint64_t size = other.m_headerLength + other.m_payloadLength;
    if (other.m_buffer != nullptr && size != 0)
    {
        m_buffer = new uint8_t[size];
        m_allocated = true;
        m_headerLength = other.m_headerLength;
        m_payloadLength = other.m_payloadLength;
        std::memcpy(m_buffer, other.m_buffer, size);
    }
    m_releaseOnDestroy = true;
}

bool CmGenericByteData::Clear()
{
    const auto guard = Guard();
    Release();
    return true;
}

void CmGenericByteData::SetReleaseOnDestroy(bool release)
{
    const auto guard = Guard();
    m_releaseOnDestroy = release;
}

bool CmGenericByteData::GetReleaseOnDestroy() const
{
    const auto guard = Guard();
    return m_releaseOnDestroy;
}

// Turning this on for a view makes a later Release call delete[] on the caller's bytes, so it fits
// only memory from new uint8_t[].
void CmGenericByteData::SetOwner(bool owner)
{
    const auto guard = Guard();
    m_owner = owner;
}

bool CmGenericByteData::IsOwner() const
{
    const auto guard = Guard();
    return m_owner;
}

bool CmGenericByteData::IsEmpty() const
{
    const auto guard = Guard();
    return m_buffer == nullptr;
}

uint8_t* CmGenericByteData::GetBuffer() const
{
    const auto guard = Guard();
    return m_buffer;
}

uint64_t CmGenericByteData::GetSize() const
{
    const auto guard = Guard();
    return m_headerLength + m_payloadLength;
}

uint8_t* CmGenericByteData::GetPayload() const
{
    const auto guard = Guard();
    return m_buffer != nullptr ? m_buffer + m_headerLength : nullptr;
}

uint64_t CmGenericByteData::GetPayloadSize() const
{
    const auto guard = Guard();
    return m_payloadLength;
}

uint32_t CmGenericByteData::GetType() const
{
    const auto guard = Guard();
    return TypeLocked();
}

uint32_t CmGenericByteData::TypeLocked() const
{
    if (m_buffer == nullptr)
        return kMultiPacketType;
    if (m_headerLength + m_payloadLength < 2)
        return 0;
    return ReadBigEndian16(m_buffer);
}

bool CmGenericByteData::IsBlock() const
{
    const auto guard = Guard();
    return m_buffer != nullptr && IsBlockType(GetType());
}

SmPacketBytes CmGenericByteData::GetPacketBytes() const
{
    const auto guard = Guard();
    return {m_buffer, m_headerLength + m_payloadLength, TypeLocked()};
}

bool CmGenericByteData::IsSinglePacket() const
{
    const auto guard = Guard();
    return m_buffer != nullptr && IsSinglePacketType(GetType());
}

bool CmGenericByteData::IsRawJPEG() const
{
    return GetType() == kRawJPEGType;
}

// True for an empty object as well, since GetType answers the multi packet type there; IsEmpty
// tells the two apart.
bool CmGenericByteData::IsMultiPacket() const
{
    return GetType() == kMultiPacketType;
}

bool CmGenericByteData::HasValidType() const
{
    const auto guard = Guard();
    return IsValidType(GetType());
}

bool CmGenericByteData::IsRawJPEGBuffer(const void* data, uint64_t size)
{
    return data != nullptr && size >= 6 && ReadBigEndian16(static_cast<const uint8_t*>(data)) == kRawJPEGType;
}

// A shorter source replaces just the first bytes: 3 bytes into a payload of 8 leave the other 5
// and the payload size as they were.
bool CmGenericByteData::SetPayload(const void* data, uint64_t size)
{
    const auto guard = Guard();
    if (m_buffer == nullptr || data == nullptr || size > m_payloadLength)
        return false;
    if (data == m_buffer)
        return m_headerLength == 0 && size == m_payloadLength;
    // The source may lie inside this very buffer.
    std::memmove(m_buffer + m_headerLength, data, size);
    return true;
}

// No bytes move; only the border between header and payload does, so old payload may become header
// fields or the reverse. A header as long as the packet is allowed and leaves no payload.
bool CmGenericByteData::SetType(uint32_t type)
{
    const auto guard = Guard();
    if (m_buffer == nullptr || m_headerLength < kBaseHeaderLength || !IsValidType(type))
        return false;
    const uint64_t total = m_headerLength + m_payloadLength;
    const uint64_t header = GetHeaderLength(type);
    if (header < kBaseHeaderLength || header > total)
        return false;
    m_headerLength = header;
    m_payloadLength = total - header;
    WriteBigEndian16(m_buffer, static_cast<uint16_t>(type));
    return true;
}

// A JPEG has header length 0 and is refused, so its image bytes are not taken for fields.
// IsValidType is virtual, which lets a subclass shut out other packet types.
bool CmGenericByteData::CanAccessFields() const
{
    const auto guard = Guard();
    return m_buffer != nullptr && m_headerLength >= kBaseHeaderLength && IsValidType(GetType());
}

template <class T> bool CmGenericByteData::ReadField(uint64_t offset, T& value) const
{
    const auto guard = Guard();
    // On failure value stays untouched; FieldOrZero and TimeFieldOrZero rely on that for their
    // default.
    if (!CanAccessFields() || offset + sizeof(T) > m_headerLength + m_payloadLength)
        return false;
    const uint8_t* at = m_buffer + offset;
    if constexpr (sizeof(T) == 1)
        value = *at;
    else if constexpr (sizeof(T) == 2)
        value = ReadBigEndian16(at);
    else if constexpr (sizeof(T) == 4)
        value = ReadBigEndian32(at);
    else
        value = ReadBigEndian64(at);
    return true;
}

// A field must end inside the header: with 42 header bytes a 4-byte field fits at 38 but not at
// 39.
template <class T> bool CmGenericByteData::WriteField(uint64_t offset, T value)
{
    const auto guard = Guard();
    // A field past the header would overwrite payload; refuse rather than report a skipped
    // write as done.
    if (!CanAccessFields() || offset + sizeof(T) > m_headerLength)
        return false;
    uint8_t* at = m_buffer + offset;
    if constexpr (sizeof(T) == 1)
        *at = value;
    else if constexpr (sizeof(T) == 2)
        WriteBigEndian16(at, value);
    else if constexpr (sizeof(T) == 4)
        WriteBigEndian32(at, value);
    else
        WriteBigEndian64(at, value);
    return true;
}

// The template bodies are in this source file, so other source files can link only to the types
// instantiated here; a field of another type needs its own line.
template bool CmGenericByteData::ReadField<uint8_t>(uint64_t, uint8_t&) const;
template bool CmGenericByteData::ReadField<uint16_t>(uint64_t, uint16_t&) const;
template bool CmGenericByteData::ReadField<uint32_t>(uint64_t, uint32_t&) const;
template bool CmGenericByteData::ReadField<uint64_t>(uint64_t, uint64_t&) const;
template bool CmGenericByteData::WriteField<uint8_t>(uint64_t, uint8_t);
template bool CmGenericByteData::WriteField<uint16_t>(uint64_t, uint16_t);
template bool CmGenericByteData::WriteField<uint32_t>(uint64_t, uint32_t);
template bool CmGenericByteData::WriteField<uint64_t>(uint64_t, uint64_t);

bool CmGenericByteData::ReadTimeField(uint64_t offset, NmTimeStamp::CmTimeStamp& value) const
{
    uint64_t milliseconds = 0;
    if (!ReadField(offset, milliseconds))
        return false;
    value = TimeFromField(milliseconds);
    return true;
}

NmTimeStamp::CmTimeStamp CmGenericByteData::TimeFieldOrZero(uint64_t offset) const
{
    NmTimeStamp::CmTimeStamp value;
    ReadTimeField(offset, value);
    return value;
}

bool CmGenericByteData::WriteTimeField(uint64_t offset, const NmTimeStamp::CmTimeStamp& value)
{
    const int64_t milliseconds = value.GetMilliseconds();
    // The test must precede the cast: -1 would turn into 2^64 - 1 milliseconds.
    if (milliseconds < 0)
        return false;
    return WriteField(offset, static_cast<uint64_t>(milliseconds));
}
} // namespace NmGenericByteData
