#pragma once

#include <cstdint>
#include <memory>

namespace NmTimeStamp
{
class CmTimeSpan;
}

namespace NmMediaProcessing
{
// Uncompressed interleaved PCM audio with its format: what decoders write, the resampler and the
// mixer read and produce, and encoders consume. The held bytes start at a read position inside
// the buffer, so consumers can drop samples from the front without moving the rest. A sample
// frame is one sample of every channel, channels x bits per sample / 8 bytes. Conversions between
// bytes, frames and durations truncate toward zero, and give 0 (or a zero span) while channels,
// sampling rate or bits per sample is 0. The object owns its buffer; it belongs to one thread.
class CmRawAudioData
{
public:
    CmRawAudioData() = default;
    CmRawAudioData(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample);
    // Allocates `capacity` bytes; holds none yet.
    CmRawAudioData(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample, uint64_t capacity);
    // Holds a copy of the other's held bytes only, in a buffer of exactly their size.
    CmRawAudioData(const CmRawAudioData& other);
    // Keeps the buffer when the other's bytes fit the capacity, else takes one of exactly their
    // size; the capacity becomes their size either way.
    CmRawAudioData& operator=(const CmRawAudioData& other);
    virtual ~CmRawAudioData();

    uint64_t GetNumberOfChannels() const { return m_channels; }
    uint64_t GetSamplingRate() const { return m_samplingRate; }
    uint64_t GetBitsPerSample() const { return m_bitsPerSample; }
    uint64_t GetSize() const { return m_size; }
    uint64_t GetCapacity() const { return m_capacity; }
    // The read position: the first held byte.
    uint8_t* GetData() const { return m_data; }
    uint8_t* GetBuffer() const { return m_buffer.get(); }
    // The format setters leave the bytes as they are.
    void SetNumberOfChannels(uint64_t channels) { m_channels = channels; }
    void SetSamplingRate(uint64_t samplingRate) { m_samplingRate = samplingRate; }
    void SetBitsPerSample(uint64_t bitsPerSample) { m_bitsPerSample = bitsPerSample; }

    bool IsEmpty() const { return m_size == 0; }
    // Holds nothing; the read position returns to the buffer start.
    void Clear();
    // Declares `count` bytes from the read position as held (after writing into the remaining
    // capacity), at most as many as lie behind the read position.
    void SetSize(uint64_t count);
    // Records `capacity`, replacing the buffer when it exceeds the previous capacity; holds
    // nothing afterwards.
    void Allocate(uint64_t capacity);
    // Grows the capacity by `extra` bytes in a new buffer; `keep` copies the held bytes to the
    // same offset in it, otherwise it holds nothing afterwards. Nothing happens for 0.
    void Reserve(uint64_t extra, bool keep);
    // Copies `length` bytes behind the held ones, growing by exactly the shortfall when the room
    // behind them is too small. The bytes may come from this object's own buffer.
    void Append(const void* data, uint64_t length);
    // Appends `frames` sample frames of silence: bytes of 128 for 8-bit samples, else of 0.
    void AppendSilence(uint64_t frames);
    // Appends the other's held bytes; throws the integrity error (code 1) when the formats differ.
    void Concatenate(const CmRawAudioData& other);
    // Moves up to `frames` sample frames from the front into `destination`, which is emptied and
    // takes this format first, then moves the rest of the held bytes to the buffer start.
    void ExtractSamples(CmRawAudioData& destination, uint64_t frames);
    // Drops up to `count` bytes from the front.
    void Skip(uint64_t count);
    // Drops the bytes of the span's sample frames from the front; nothing for a span not above 0.
    void Skip(const NmTimeStamp::CmTimeSpan& span);

    // The room behind the held bytes.
    uint64_t GetRemainingCapacity() const;
    uint64_t GetNumberOfBytes(uint64_t frames) const;
    uint64_t GetNumberOfBytes(const NmTimeStamp::CmTimeSpan& span) const;
    // Whole sample frames held.
    uint64_t GetNumberOfSamples() const;
    // The frames of the span's whole milliseconds; 0 for a span not above 0.
    uint64_t GetNumberOfSamples(const NmTimeStamp::CmTimeSpan& span) const;
    // The duration of the frames held, in whole milliseconds.
    NmTimeStamp::CmTimeSpan GetDuration() const;
    NmTimeStamp::CmTimeSpan GetDuration(uint64_t frames) const;

private:
    bool HasCompleteFormat() const { return m_channels != 0 && m_samplingRate != 0 && m_bitsPerSample != 0; }
    uint64_t Offset() const { return static_cast<uint64_t>(m_data - m_buffer.get()); }
    // A new buffer of `capacity` bytes with the held bytes at the same offset (when `keep`) and
    // `length` bytes from `append` behind them; the old buffer goes only after both copies, so
    // `append` may point into it.
    void Replace(uint64_t capacity, bool keep, const void* append = nullptr, uint64_t length = 0);

    uint64_t m_channels = 0;
    uint64_t m_samplingRate = 0;
    uint64_t m_bitsPerSample = 0;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    std::unique_ptr<uint8_t[]> m_buffer;
};
} // namespace NmMediaProcessing
