#include "Database/Protocol/BlockingStreams.h"

#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase
{
namespace
{
// The first piece a text is grown by; each further piece doubles what the text already holds.
constexpr uint64_t FirstTextPiece = 65536;
} // namespace

uint64_t BlockingInputStream::Read(void* buffer, uint64_t size, stream_mode_t)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < size;)
    {
        const uint64_t read = m_input->Read(bytes + done, size - done, 0);
        if (read == 0)
            throw CmRequestError(QM_LOCATION, "The stream ended before all bytes were received!",
                                 CmRequestError::ReceiveKind);
        done += read;
    }
    return size;
}

void BlockingInputStream::ReadBytes(void* buffer, uint64_t size)
{
    Read(buffer, size, 0);
}

// An announced size is only a promise: the text takes room for bytes that have arrived.
void BlockingInputStream::ReadString(std::string& text, uint64_t size)
{
    text.clear();
    while (text.size() < size)
    {
        const uint64_t have = text.size();
        const uint64_t piece = std::min(size - have, std::max(FirstTextPiece, have));
        text.resize(have + piece);
        ReadBytes(text.data() + have, piece);
    }
}

uint32_t BlockingInputStream::ReadUInt32()
{
    uint32_t value = 0;
    ReadBytes(&value, sizeof value);
    return value;
}

uint64_t BlockingInputStream::ReadUInt64()
{
    uint64_t value = 0;
    ReadBytes(&value, sizeof value);
    return value;
}

void BlockingInputStream::ReadString(std::string& text)
{
    const uint32_t size = ReadUInt32();
    text.clear();
    ReadString(text, size);
}

void BlockingInputStream::ReadTimeStamp(NmTimeStamp::CmTimeStamp& stamp)
{
    stamp = TimeStampFromWire(ReadUInt64());
}

void BlockingInputStream::ReadTimeSpan(NmTimeStamp::CmTimeSpan& span)
{
    span = TimeSpanFromWire(ReadUInt64());
}

uint64_t BlockingOutputStream::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint64_t done = 0; done < size;)
    {
        const uint64_t written = m_output->Write(bytes + done, size - done, 0);
        if (written == 0)
            throw CmRequestError(QM_LOCATION, "The stream took no more bytes before all were sent!",
                                 CmRequestError::SendKind);
        done += written;
    }
    return size;
}

void BlockingOutputStream::Flush()
{
    m_output->Flush();
}

void BlockingOutputStream::WriteBytes(const void* buffer, uint64_t size)
{
    Write(buffer, size, 0);
}

void BlockingOutputStream::WriteRawString(const std::string& text)
{
    Write(text.data(), text.size(), 0);
}

void BlockingOutputStream::WriteUInt32(uint32_t value)
{
    Write(&value, sizeof value, 0);
}

void BlockingOutputStream::WriteUInt64(uint64_t value)
{
    Write(&value, sizeof value, 0);
}

void BlockingOutputStream::WriteString(const std::string& text)
{
    WriteUInt32(static_cast<uint32_t>(text.size()));
    Write(text.data(), text.size(), 0);
}

void BlockingOutputStream::WriteTimeStamp(const NmTimeStamp::CmTimeStamp& stamp)
{
    WriteUInt64(TimeStampToWire(stamp));
}

void BlockingOutputStream::WriteTimeSpan(const NmTimeStamp::CmTimeSpan& span)
{
    WriteUInt64(TimeSpanToWire(span));
}

uint32_t NetworkBlockingInputStream::ReadUInt32()
{
    uint8_t bytes[4];
    ReadBytes(bytes, sizeof bytes);
    return LoadNet32(bytes);
}

uint64_t NetworkBlockingInputStream::ReadUInt64()
{
    uint8_t bytes[8];
    ReadBytes(bytes, sizeof bytes);
    return LoadNet64(bytes);
}

void NetworkBlockingOutputStream::WriteUInt32(uint32_t value)
{
    uint8_t bytes[4];
    StoreNet32(bytes, value);
    WriteBytes(bytes, sizeof bytes);
}

void NetworkBlockingOutputStream::WriteUInt64(uint64_t value)
{
    uint8_t bytes[8];
    StoreNet64(bytes, value);
    WriteBytes(bytes, sizeof bytes);
}
} // namespace NmDatabase
