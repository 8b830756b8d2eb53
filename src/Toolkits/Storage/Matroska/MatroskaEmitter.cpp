/*
 * Turns each call into EBML bytes, an ID, a size and a value, and passes them through Write, which
 * feeds the stream and moves the count in step. Master elements go through StartMaster, which
 * notes where the size field lies, and EndElement, which goes back to fill it in; numbers, doubles
 * and byte strings go through WriteUnsigned, WriteFloat and WriteBytes. Calls must nest as the
 * elements do, with one EndElement for each Start call, innermost first. The file header and the
 * simple blocks have their sizes beforehand and take no EndElement.
 */
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <array>
#include <bit>
#include <cstring>

namespace NmToolkit
{
namespace
{
// A one-byte size is 0x80 plus the size, so 126 gives 0xFE. 127 would give 0xFF, the one-byte form
// of the reserved unknown size, so it has to take the long form.
constexpr uint8_t ShortSizeLimit = 126;
// EndElement writes the real size over the placeholder and subtracts this width from the distance,
// so both forms of the field must be this long.
constexpr uint64_t LongSizeBytes = 8;

// 01 and the 7 low bytes of the value, big-endian: the form of every size the emitter patches.
std::array<uint8_t, LongSizeBytes> LongSize(uint64_t value)
{
    std::array<uint8_t, LongSizeBytes> bytes{0x01};
    // Byte 1 takes bits 48 to 55 and byte 7 the lowest eight: 300, which is 0x12C, becomes 01 00
    // 00 00 00 00 01 2C. Bits 56 and up are dropped, and 2^56 - 1 would come out equal to
    // UnknownSize, so sizes must stay below that.
    for (size_t i = 1; i < LongSizeBytes; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * (LongSizeBytes - 1 - i)));
    return bytes;
}

// The reserved "unknown size" of Matroska in the 8-byte form: readers take the element to run
// until an element that cannot be its child, which is what a cut-off file needs.
constexpr std::array<uint8_t, LongSizeBytes> UnknownSize = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The size field holds 0x23, 35: the 47 bytes less the 4 of the ID and the 8 of the size itself.
// Adding or removing an element here means changing both numbers.
constexpr std::array<uint8_t, 47> EbmlHeader = {0x1A, 0x45, 0xDF, 0xA3, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23,
                                                0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81, 0x01, 0x42, 0xF2, 0x81, 0x04,
                                                0x42, 0xF3, 0x81, 0x08, 0x42, 0x82, 0x88, 'm',  'a',  't',  'r',  'o',
                                                's',  'k',  'a',  0x42, 0x87, 0x81, 0x02, 0x42, 0x85, 0x81, 0x02};
} // namespace

// Counting starts at 0 and SetPosition seeks to these counts as absolute offsets, so the stream
// has to stand at its own start when it is passed in.
CmMatroskaEmitter::CmMatroskaEmitter(std::ostream* stream)
    : m_stream(stream)
{
}

uint64_t CmMatroskaEmitter::GetPosition() const
{
    return m_position;
}

// Moves the stream and the count together, since EndElement works out sizes from the count alone.
// Without a stream only the count moves, so patching runs the same way in a size estimate.
void CmMatroskaEmitter::SetPosition(uint64_t position)
{
    if (m_stream)
        m_stream->seekp(static_cast<std::streamoff>(position));
    m_position = position;
}

void CmMatroskaEmitter::Write(const uint8_t* bytes, uint64_t size)
{
    if (m_stream)
        m_stream->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    m_position += size;
}

void CmMatroskaEmitter::WriteId(NmMatroskaId::ElementId id)
{
    // The first byte of an entry is its length and never reaches the file: the five bytes of
    // Segment put four into it.
    Write(id + 1, id[0]);
}

void CmMatroskaEmitter::WriteLongSize(uint64_t size)
{
    const auto bytes = LongSize(size);
    Write(bytes.data(), bytes.size());
}

void CmMatroskaEmitter::StartMaster(NmMatroskaId::ElementId id, bool unknownSize)
{
    WriteId(id);
    // Taken after the ID is written, so it is the position of the size field itself, where
    // EndElement seeks.
    m_openElements.push_back(m_position);
    if (unknownSize)
        Write(UnknownSize.data(), UnknownSize.size());
    else
        WriteLongSize(0);
}

void CmMatroskaEmitter::EndElement()
{
    // Nothing is open, so there is no size to patch, and back() on an empty vector would be
    // undefined.
    if (m_openElements.empty())
        return;
    const uint64_t start = m_openElements.back();
    m_openElements.pop_back();
    // The element is taken to end where the count stands now. A caller that went back with
    // SetPosition must return to the end before closing, or the size comes out wrong.
    const uint64_t end = m_position;
    SetPosition(start);
    // With the size field at 100 and 20 bytes of payload the end is 128, and 128 - 100 - 8 gives
    // 20. This also replaces the unknown size of a Segment or Cluster.
    WriteLongSize(end - start - LongSizeBytes);
    // Without the way back, the next element would overwrite the payload just closed.
    SetPosition(end);
}

void CmMatroskaEmitter::WriteUnsigned(NmMatroskaId::ElementId id, uint64_t value)
{
    // The fewest bytes that hold the value: 300 has 9 bits, (9 + 7) / 8 is 2, so the output is 82
    // 01 2C. Zero has a bit width of 0 and is given one byte explicitly.
    const uint8_t length = value == 0 ? 1 : static_cast<uint8_t>((std::bit_width(value) + 7) / 8);
    std::array<uint8_t, 9> bytes{static_cast<uint8_t>(0x80 + length)};
    for (uint8_t i = 0; i < length; ++i)
        bytes[1 + i] = static_cast<uint8_t>(value >> (8 * (length - 1 - i)));
    WriteId(id);
    Write(bytes.data(), 1);
    Write(bytes.data() + 1, length);
}

void CmMatroskaEmitter::WriteFloat(NmMatroskaId::ElementId id, double value)
{
    // The shifts below put the highest byte first whatever the byte order of the machine: 1.0
    // becomes 3F F0 and six zero bytes.
    const auto bits = std::bit_cast<uint64_t>(value);
    std::array<uint8_t, 9> bytes{0x88};
    for (size_t i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<uint8_t>(bits >> (8 * (7 - i)));
    WriteId(id);
    Write(bytes.data(), 1);
    Write(bytes.data() + 1, 8);
}

void CmMatroskaEmitter::WriteBytes(NmMatroskaId::ElementId id, const uint8_t* bytes, uint64_t size)
{
    WriteId(id);
    // Five bytes get the size 0x85, and an empty value gets 0x80 with nothing after it; 127 bytes
    // already take the 8-byte form.
    if (size <= ShortSizeLimit)
    {
        const auto sizeByte = static_cast<uint8_t>(0x80 + size);
        Write(&sizeByte, 1);
    }
    else
        WriteLongSize(size);
    Write(bytes, size);
}

void CmMatroskaEmitter::WriteHeader()
{
    Write(EbmlHeader.data(), EbmlHeader.size());
}

void CmMatroskaEmitter::StartSegment()
{
    StartMaster(NmMatroskaId::Segment, true);
}

void CmMatroskaEmitter::StartSeekHead()
{
    StartMaster(NmMatroskaId::SeekHead);
}

void CmMatroskaEmitter::StartSeek()
{
    StartMaster(NmMatroskaId::Seek);
}

void CmMatroskaEmitter::WriteSeekID(NmMatroskaId::ElementId target)
{
    // The ID of the target is the payload here, so its length byte serves as the size: for Info
    // the value is 15 49 A9 66.
    WriteBytes(NmMatroskaId::SeekID, target + 1, target[0]);
}

void CmMatroskaEmitter::WriteSeekPosition(uint64_t position)
{
    // Always eight value bytes, so that a seek head rewritten in place keeps its length.
    std::array<uint8_t, 9> bytes{0x88};
    // WriteUnsigned would give 40 one byte and 5000 two, and a later rewrite could then run into
    // the next element.
    for (size_t i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<uint8_t>(position >> (8 * (7 - i)));
    WriteId(NmMatroskaId::SeekPosition);
    Write(bytes.data(), 1);
    Write(bytes.data() + 1, 8);
}

void CmMatroskaEmitter::StartInfo()
{
    StartMaster(NmMatroskaId::Info);
}

void CmMatroskaEmitter::WriteTimecodeScale(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::TimecodeScale, value);
}

void CmMatroskaEmitter::WriteDuration(double value)
{
    WriteFloat(NmMatroskaId::Duration, value);
}

void CmMatroskaEmitter::WriteMuxingApp(std::string value)
{
    WriteBytes(NmMatroskaId::MuxingApp, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void CmMatroskaEmitter::WriteWritingApp(std::string value)
{
    WriteBytes(NmMatroskaId::WritingApp, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void CmMatroskaEmitter::StartTracks()
{
    StartMaster(NmMatroskaId::Tracks);
}

void CmMatroskaEmitter::StartTrackEntry()
{
    StartMaster(NmMatroskaId::TrackEntry);
}

void CmMatroskaEmitter::WriteTrackNumber(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::TrackNumber, value);
}

void CmMatroskaEmitter::WriteTrackUID(std::string value)
{
    // The characters are the value's bytes as they stand, with no number parsed from them: "12"
    // goes out as 82 31 32.
    WriteBytes(NmMatroskaId::TrackUID, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void CmMatroskaEmitter::WriteTrackType(int value)
{
    // The value must not be negative: the cast would turn -1 into eight 0xFF bytes.
    WriteUnsigned(NmMatroskaId::TrackType, static_cast<uint64_t>(value));
}

void CmMatroskaEmitter::WriteFlagEnabled(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::FlagEnabled, value);
}

void CmMatroskaEmitter::WriteFlagDefault(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::FlagDefault, value);
}

void CmMatroskaEmitter::WriteFlagForced(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::FlagForced, value);
}

void CmMatroskaEmitter::WriteFlagLacing(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::FlagLacing, value);
}

void CmMatroskaEmitter::WriteMinCache(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::MinCache, value);
}

void CmMatroskaEmitter::WriteTrackTimecodeScale(double value)
{
    WriteFloat(NmMatroskaId::TrackTimecodeScale, value);
}

void CmMatroskaEmitter::WriteMaxBlockAdditionID(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::MaxBlockAdditionID, value);
}

void CmMatroskaEmitter::WriteCodecID(std::string value)
{
    WriteBytes(NmMatroskaId::CodecID, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void CmMatroskaEmitter::WriteCodecPrivate(std::vector<uint8_t>&& value)
{
    // Moving into a local empties the caller's vector and frees the bytes when this method
    // returns.
    const std::vector<uint8_t> bytes = std::move(value);
    WriteBytes(NmMatroskaId::CodecPrivate, bytes.data(), bytes.size());
}

void CmMatroskaEmitter::WriteCodecDecodeAll(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::CodecDecodeAll, value);
}

void CmMatroskaEmitter::WriteTrackOverlay(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::TrackOverlay, value);
}

void CmMatroskaEmitter::StartVideo()
{
    StartMaster(NmMatroskaId::Video);
}

void CmMatroskaEmitter::WriteFlagInterlaced(uint8_t value)
{
    WriteUnsigned(NmMatroskaId::FlagInterlaced, value);
}

void CmMatroskaEmitter::WritePixelWidth(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::PixelWidth, value);
}

void CmMatroskaEmitter::WritePixelHeight(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::PixelHeight, value);
}

void CmMatroskaEmitter::WriteDisplayWidth(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::DisplayWidth, value);
}

void CmMatroskaEmitter::WriteDisplayHeight(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::DisplayHeight, value);
}

void CmMatroskaEmitter::WriteDisplayUnit(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::DisplayUnit, value);
}

void CmMatroskaEmitter::StartAudio()
{
    StartMaster(NmMatroskaId::Audio);
}

void CmMatroskaEmitter::WriteSamplingFrequency(double value)
{
    WriteFloat(NmMatroskaId::SamplingFrequency, value);
}

void CmMatroskaEmitter::WriteChannels(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::Channels, value);
}

void CmMatroskaEmitter::WriteBitDepth(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::BitDepth, value);
}

void CmMatroskaEmitter::StartCluster()
{
    StartMaster(NmMatroskaId::Cluster, true);
}

void CmMatroskaEmitter::WriteTimecode(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::Timecode, value);
}

void CmMatroskaEmitter::WriteSimpleBlock(uint64_t track, int64_t timeOffset, bool keyFrame,
                                         const std::pair<const uint8_t*, uint64_t>& data)
{
    // A virtual call, so a class that overrides the other overload sees the blocks written through
    // this one too.
    WriteSimpleBlock(track, timeOffset, keyFrame, data.first, data.second);
}

void CmMatroskaEmitter::WriteSimpleBlock(uint64_t track, int64_t timeOffset, bool keyFrame, const uint8_t* data,
                                         uint64_t size)
{
    // The track number as an EBML variable-length integer, then the 16-bit offset and the flags.
    std::array<uint8_t, LongSizeBytes + 3> header{};
    size_t headerSize = 0;
    if (track < 0x80)
        header[headerSize++] = static_cast<uint8_t>(0x80 + track);
    else
    {
        // The long size form doubles as the track number, as both are EBML variable-length
        // integers: track 200 becomes 01, six zero bytes and C8.
        const auto number = LongSize(track);
        std::memcpy(header.data(), number.data(), number.size());
        headerSize = number.size();
    }
    // Keeps the low 16 bits, in two's complement: 40 becomes 00 28 and -1 becomes FF FF. The
    // offset must lie between -32768 and 32767, so a caller has to start a new cluster before it
    // grows past that.
    const auto offset = static_cast<uint16_t>(timeOffset);
    header[headerSize++] = static_cast<uint8_t>(offset >> 8);
    header[headerSize++] = static_cast<uint8_t>(offset);
    // 0x80 is the key frame flag; the lacing bits stay 0, so a block holds exactly one frame.
    header[headerSize++] = keyFrame ? 0x80 : 0x00;

    // The size is known before the bytes: written with them, never patched, so a block is either
    // whole in the file or the file ends inside it.
    WriteId(NmMatroskaId::SimpleBlock);
    // On track 1 the header is 4 bytes, so a frame of 1000 bytes gives a size of 1004 and, with
    // the ID and the size field, 1013 bytes in the file.
    WriteLongSize(headerSize + size);
    Write(header.data(), headerSize);
    Write(data, size);
}

void CmMatroskaEmitter::StartCues()
{
    StartMaster(NmMatroskaId::Cues);
}

void CmMatroskaEmitter::StartCuePoint()
{
    StartMaster(NmMatroskaId::CuePoint);
}

void CmMatroskaEmitter::WriteCueTime(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::CueTime, value);
}

void CmMatroskaEmitter::StartCueTrackPositions()
{
    StartMaster(NmMatroskaId::CueTrackPositions);
}

void CmMatroskaEmitter::WriteCueTrack(uint64_t value)
{
    WriteUnsigned(NmMatroskaId::CueTrack, value);
}

void CmMatroskaEmitter::WriteCueClusterPosition(uint64_t value)
{
    // The value goes out as given. Matroska counts it from the first payload byte of the Segment,
    // not from the start of the file, so the caller has to subtract that start from GetPosition.
    WriteUnsigned(NmMatroskaId::CueClusterPosition, value);
}
} // namespace NmToolkit
