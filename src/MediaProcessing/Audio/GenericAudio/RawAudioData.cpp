/*
 * Keeps PCM bytes in one buffer whose held part starts at a movable read position. Skip only moves
 * m_data forward, while Append, AppendSilence and Reserve go through Replace when they need a
 * larger buffer. After each call the skipped gap plus m_size must not exceed m_capacity, because
 * GetRemainingCapacity subtracts unsigned values and would wrap. m_capacity is a recorded figure:
 * after an assignment or a smaller Allocate it can be less than the bytes really allocated.
 */
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace NmMediaProcessing
{
namespace
{
// A capacity of 0 gives a null buffer, which is why callers skip memcpy when there is nothing to
// copy. make_unique fills the new bytes with zero.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t capacity)
{
    if (capacity == 0)
        return nullptr;
    // Where size_t has 32 bits, the cast below would cut a larger capacity and give a buffer that
    // is too small.
    if (capacity > SIZE_MAX)
        throw std::bad_alloc();
    return std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
}
} // namespace

CmRawAudioData::CmRawAudioData(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample)
    : m_channels(channels)
    , m_samplingRate(samplingRate)
    , m_bitsPerSample(bitsPerSample)
{
}

CmRawAudioData::CmRawAudioData(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample, uint64_t capacity)
    : m_channels(channels)
    , m_samplingRate(samplingRate)
    , m_bitsPerSample(bitsPerSample)
    , m_capacity(capacity)
    , m_buffer(NewBuffer(capacity))
{
    // Set in the body because m_data is declared before m_buffer and so would be initialized
    // first.
    m_data = m_buffer.get();
}

CmRawAudioData::CmRawAudioData(const CmRawAudioData& other)
    : m_channels(other.m_channels)
    , m_samplingRate(other.m_samplingRate)
    , m_bitsPerSample(other.m_bitsPerSample)
    , m_size(other.m_size)
    , m_capacity(other.m_size)
    , m_buffer(NewBuffer(other.m_size))
{
    m_data = m_buffer.get();
    if (m_size != 0)
        std::memcpy(m_data, other.m_data, m_size);
}

CmRawAudioData& CmRawAudioData::operator=(const CmRawAudioData& other)
{
    // Without this, self-assignment after a Skip would move m_data back to the buffer start and
    // hold dropped bytes again.
    if (this == &other)
        return *this;
    m_channels = other.m_channels;
    m_samplingRate = other.m_samplingRate;
    m_bitsPerSample = other.m_bitsPerSample;
    if (other.m_size > m_capacity)
        m_buffer = NewBuffer(other.m_size);
    m_data = m_buffer.get();
    if (other.m_size != 0)
        std::memcpy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
    m_capacity = other.m_size;
    return *this;
}

CmRawAudioData::~CmRawAudioData() = default;

void CmRawAudioData::Clear()
{
    m_data = m_buffer.get();
    m_size = 0;
}

void CmRawAudioData::SetSize(uint64_t count)
{
    // Only the room behind the read position can hold bytes; after a Skip the capacity alone
    // would let the held bytes run past the buffer.
    m_size = std::min(count, m_capacity - Offset());
}

void CmRawAudioData::Allocate(uint64_t capacity)
{
    if (capacity > m_capacity)
        m_buffer = NewBuffer(capacity);
    m_capacity = capacity;
    // After a replacement m_data still points into the released buffer; Clear also moves it to the
    // new one.
    Clear();
}

void CmRawAudioData::Reserve(uint64_t extra, bool keep)
{
    if (extra == 0)
        return;
    if (extra > UINT64_MAX - m_capacity)
        throw std::bad_alloc();
    Replace(m_capacity + extra, keep);
}

void CmRawAudioData::Replace(uint64_t capacity, bool keep, const void* append, uint64_t length)
{
    // Allocated before any member changes, so a failed allocation leaves the object as it was.
    std::unique_ptr<uint8_t[]> buffer = NewBuffer(capacity);
    const uint64_t offset = keep ? Offset() : 0;
    if (keep && m_size != 0)
        std::memcpy(buffer.get() + offset, m_data, m_size);
    if (!keep)
        m_size = 0;
    if (length != 0)
        std::memcpy(buffer.get() + offset + m_size, append, length);
    m_buffer = std::move(buffer);
    m_capacity = capacity;
    m_data = m_buffer.get() + offset;
    m_size += length;
}

void CmRawAudioData::Append(const void* data, uint64_t length)
{
    if (length == 0)
        return;
    const uint64_t room = GetRemainingCapacity();
    if (room < length)
    {
        if (length - room > UINT64_MAX - m_capacity)
            throw std::bad_alloc();
        // A capacity of 10 with 4 bytes skipped and 6 held has no room: appending 3 makes it 13,
        // and the gap of 4 stays.
        Replace(m_capacity + (length - room), true, data, length);
        return;
    }
    // memmove, because the source may overlap the target inside this buffer.
    std::memmove(m_data + m_size, data, length);
    m_size += length;
}

void CmRawAudioData::AppendSilence(uint64_t frames)
{
    const uint64_t length = GetNumberOfBytes(frames);
    if (length == 0)
        return;
    const uint64_t room = GetRemainingCapacity();
    if (room < length)
        Reserve(length - room, true);
    // 8-bit PCM is unsigned with its midpoint at 128; wider samples are signed, so their silence
    // is 0.
    std::memset(m_data + m_size, m_bitsPerSample == 8 ? 128 : 0, length);
    m_size += length;
}

void CmRawAudioData::Concatenate(const CmRawAudioData& other)
{
    if (other.m_channels != m_channels || other.m_samplingRate != m_samplingRate ||
        other.m_bitsPerSample != m_bitsPerSample)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Error concatenating audio data. Audio data is not of same format!", 1);
    Append(other.m_data, other.m_size);
}

void CmRawAudioData::ExtractSamples(CmRawAudioData& destination, uint64_t frames)
{
    destination.Clear();
    destination.m_channels = m_channels;
    destination.m_samplingRate = m_samplingRate;
    destination.m_bitsPerSample = m_bitsPerSample;
    // A request for more than is held takes all the bytes, including an incomplete last frame.
    const uint64_t bytes = std::min(m_size, GetNumberOfBytes(frames));
    if (bytes != 0)
    {
        if (bytes > destination.m_capacity)
        {
            destination.m_buffer = NewBuffer(bytes);
            destination.m_capacity = bytes;
            destination.m_data = destination.m_buffer.get();
        }
        std::memcpy(destination.m_data, m_data, bytes);
        destination.m_size = bytes;
        m_data += bytes;
        m_size -= bytes;
    }
    // Runs even when nothing was extracted, so a gap left by an earlier Skip is closed too. The
    // two ranges can overlap, hence memmove.
    if (m_data != m_buffer.get())
    {
        if (m_size != 0)
            std::memmove(m_buffer.get(), m_data, m_size);
        m_data = m_buffer.get();
    }
}

void CmRawAudioData::Skip(uint64_t count)
{
    // The limit keeps m_data from passing the end of the held bytes. The gap counts against the
    // remaining capacity until something moves the read position back, such as Clear or
    // ExtractSamples.
    const uint64_t dropped = std::min(count, m_size);
    m_data += dropped;
    m_size -= dropped;
}

void CmRawAudioData::Skip(const NmTimeStamp::CmTimeSpan& span)
{
    if (span > NmTimeStamp::CmTimeSpan())
        Skip(GetNumberOfBytes(span));
}

uint64_t CmRawAudioData::GetRemainingCapacity() const
{
    return m_capacity - m_size - Offset();
}

uint64_t CmRawAudioData::GetNumberOfBytes(uint64_t frames) const
{
    if (!HasCompleteFormat())
        return 0;
    return m_bitsPerSample * m_channels * frames / 8;
}

uint64_t CmRawAudioData::GetNumberOfBytes(const NmTimeStamp::CmTimeSpan& span) const
{
    return GetNumberOfBytes(GetNumberOfSamples(span));
}

uint64_t CmRawAudioData::GetNumberOfSamples() const
{
    if (!HasCompleteFormat())
        return 0;
    // An incomplete frame at the end is not counted: 319 bytes of 16-bit mono are 159 frames.
    return m_size * 8 / (m_bitsPerSample * m_channels);
}

uint64_t CmRawAudioData::GetNumberOfSamples(const NmTimeStamp::CmTimeSpan& span) const
{
    if (!HasCompleteFormat() || span <= NmTimeStamp::CmTimeSpan())
        return 0;
    return static_cast<uint64_t>(span.GetMilliseconds()) * m_samplingRate / 1000;
}

NmTimeStamp::CmTimeSpan CmRawAudioData::GetDuration() const
{
    return GetDuration(GetNumberOfSamples());
}

NmTimeStamp::CmTimeSpan CmRawAudioData::GetDuration(uint64_t frames) const
{
    if (!HasCompleteFormat())
        return NmTimeStamp::CmTimeSpan();
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, static_cast<int64_t>(frames * 1000 / m_samplingRate));
}
} // namespace NmMediaProcessing
