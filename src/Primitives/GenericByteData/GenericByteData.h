#pragma once

#include "Primitives/GenericByteData/posix/GenericByteDataOS.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstdint>
#include <memory>

namespace NmTimeStamp
{
class CmTimeStamp;
}

namespace NmGenericByteData
{
// A packet's bytes and type as one read gives them; see CmGenericByteData::GetPacketBytes.
struct SmPacketBytes
{
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    uint32_t type = 0;
};

// The container of the binary media format: a big-endian header (type at 0, then the fields of
// its kind) followed by a payload, or a bare JPEG file without header. An object either wraps a
// caller's bytes without owning them (the constructors over a buffer: readers parse in place and
// allocate nothing) or holds a buffer it allocated. A view writes its setters into the caller's
// bytes. Every public operation holds the object's own re-entrant lock; views over one caller
// buffer are independent objects and do not protect the bytes.
//
// Failures are results, never exceptions of the container's own: refused values, invalid types,
// short buffers and empty objects make setters return false and getters 0 or the 1970 time.
// Only allocation (std::bad_alloc) and time fields too large for a time stamp throw.
class CmGenericByteData : public CmGenericByteDataOS
{
public:
    CmGenericByteData();
    explicit CmGenericByteData(bool releaseOnDestroy);
    // Wraps `length` bytes at `data` without owning them; a buffer that holds no consistent
    // packet leaves the object empty.
    CmGenericByteData(const void* data, uint64_t length);
    // As above; `read` receives what GetPacketBytes answers for the new object.
    CmGenericByteData(const void* data, uint64_t length, SmPacketBytes& read);
    // As the constructor above, but takes `bytes` (from new uint8_t[]) over when they hold a
    // packet: the object owns and frees them. Otherwise they stay the caller's, the object empty.
    CmGenericByteData(std::unique_ptr<uint8_t[]>& bytes, uint64_t length);
    // Copies the other object's bytes into a buffer of its own, whatever their type; the copy
    // releases it on destruction.
    CmGenericByteData(const CmGenericByteData& other);
    CmGenericByteData& operator=(const CmGenericByteData& other);
    virtual ~CmGenericByteData();

    // Whether this class handles packets of `type`.
    virtual bool IsValidType(uint32_t type) const;
    virtual bool CanAllocate(uint64_t size, bool release) const;
    // The header length of a `type` packet in this class's view; for blocks it includes the
    // extension length read from the current buffer.
    virtual uint64_t GetHeaderLength(uint32_t type) const;
    // The type of the header that Allocate writes.
    virtual uint32_t GetDefaultType() const;

    // Replaces the buffer by a new one of this class's default type with a zeroed header and
    // `payloadSize` bytes of payload (left as allocated). False for 0 bytes, for classes that
    // cannot allocate, and for sizes the packet's length field cannot hold.
    bool Allocate(uint64_t payloadSize);
    // As Allocate over `buffer` (from new uint8_t[]: the default type's header length, then
    // `payloadSize` bytes of payload already in place), which is taken over: the header is
    // written, the payload left as it is. False, with the buffer not taken, where Allocate would
    // refuse.
    bool Adopt(uint8_t* buffer, uint64_t payloadSize);
    // Frees the buffer if this object owns it and leaves the object empty; always true.
    bool Clear();

    void SetReleaseOnDestroy(bool release);
    bool GetReleaseOnDestroy() const;
    // An owner may free its buffer (Clear, assignment, Allocate, the destructor).
    void SetOwner(bool owner);
    bool IsOwner() const;

    bool IsEmpty() const;
    // The buffer start, header first; null when empty.
    uint8_t* GetBuffer() const;
    // Header plus payload length.
    uint64_t GetSize() const;
    uint8_t* GetPayload() const;
    uint64_t GetPayloadSize() const;
    // The type at offset 0; 0xFEF0 (a multi packet) for an empty object.
    uint32_t GetType() const;
    bool IsBlock() const;
    // GetBuffer, GetSize and GetType under one lock: what a reader of the whole packet asks.
    SmPacketBytes GetPacketBytes() const;
    bool IsSinglePacket() const;
    bool IsRawJPEG() const;
    bool IsMultiPacket() const;
    bool HasValidType() const;

    // Recognises a bare JPEG image before any packet object is built.
    static bool IsRawJPEGBuffer(const void* data, uint64_t size);

    // Copies `size` bytes into the payload; false when they do not fit.
    bool SetPayload(const void* data, uint64_t size);
    // Changes the type and re-derives the header length; the total size stays.
    bool SetType(uint32_t type);

protected:
    [[nodiscard]] NmThread::CmCriticalSectionScope Guard() const
    {
        return NmThread::CmCriticalSectionScope(m_lock, true);
    }

    // Takes a caller's buffer as this class sees it; every constructor over a buffer calls it
    // from its own body, so the class's own header length applies. Constructors only: it takes
    // no lock.
    void Attach(const void* data, uint64_t length);

    // Typed header fields, under the lock: the object must hold a buffer with a header of at
    // least 6 bytes and a type this class accepts. Reads must lie inside the packet and writes
    // inside the header; false otherwise.
    bool CanAccessFields() const;
    template <class T> bool ReadField(uint64_t offset, T& value) const;
    template <class T> bool WriteField(uint64_t offset, T value);
    // Times travel as u64 milliseconds since 1970; a stamp before 1970 has no such form.
    bool ReadTimeField(uint64_t offset, NmTimeStamp::CmTimeStamp& value) const;
    bool WriteTimeField(uint64_t offset, const NmTimeStamp::CmTimeStamp& value);
    // What the getters answer: the field, or 0 (an empty stamp) when it cannot be read.
    template <class T> T FieldOrZero(uint64_t offset) const
    {
        T value = 0;
        ReadField(offset, value);
        return value;
    }
    NmTimeStamp::CmTimeStamp TimeFieldOrZero(uint64_t offset) const;

    // The total length of the packet that a view with a header of `header` bytes finds in the
    // `length` bytes (at least 6) at `data`; 0 where it finds none. Attach and the stream
    // packets' ReadBody answer alike through it.
    static uint64_t FramePacket(const uint8_t* data, uint64_t length, uint64_t header);

private:
    // GetType with the lock held.
    uint32_t TypeLocked() const;
    void Release();
    // Allocate and Adopt: a null `buffer` is allocated here.
    bool Install(uint8_t* buffer, uint64_t payloadSize);
    void Reset();
    void CopyFrom(const CmGenericByteData& other);
    // The length field of the packet in `size` bytes (at least 2) at `data`; 0 for none.
    static uint64_t PacketLengthFromHeader(const uint8_t* data, uint64_t size);

    uint8_t* m_buffer = nullptr;
    bool m_allocated = false;
    bool m_releaseOnDestroy = false;
    bool m_owner = true;
    uint64_t m_headerLength = 0;
    uint64_t m_payloadLength = 0;
    mutable NmThread::CmCriticalSection m_lock;
};
} // namespace NmGenericByteData
