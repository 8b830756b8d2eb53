/*
 * Declares the element IDs as length-prefixed byte arrays and the class that writes elements with
 * them. A caller writes the file header, starts the Segment, and then nests Start calls, value
 * writes and EndElement calls in the order the bytes should have in the file. GetPosition gives
 * the places that seek heads and cues refer to, and SetPosition allows a return to an element of
 * fixed length to rewrite it. The public methods are virtual, so a derived class can watch or
 * replace single elements, while the encoding helpers stay private.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
// The IDs of the elements the emitter writes: each entry is a length byte, then the ID bytes.
namespace NmMatroskaId
{
using ElementId = const uint8_t*;
// A bare pointer carries no length, hence the leading byte. It has to agree with the ID, whose own
// first byte shows its length too: 0x80 and up means one byte, 0x40 to 0x7F two, 0x20 to 0x3F
// three, 0x10 to 0x1F four.
inline constexpr uint8_t EBML[] = {4, 0x1A, 0x45, 0xDF, 0xA3};
inline constexpr uint8_t Segment[] = {4, 0x18, 0x53, 0x80, 0x67};
inline constexpr uint8_t SeekHead[] = {4, 0x11, 0x4D, 0x9B, 0x74};
inline constexpr uint8_t Seek[] = {2, 0x4D, 0xBB};
inline constexpr uint8_t SeekID[] = {2, 0x53, 0xAB};
inline constexpr uint8_t SeekPosition[] = {2, 0x53, 0xAC};
inline constexpr uint8_t Info[] = {4, 0x15, 0x49, 0xA9, 0x66};
inline constexpr uint8_t TimecodeScale[] = {3, 0x2A, 0xD7, 0xB1};
inline constexpr uint8_t Duration[] = {2, 0x44, 0x89};
inline constexpr uint8_t MuxingApp[] = {2, 0x4D, 0x80};
inline constexpr uint8_t WritingApp[] = {2, 0x57, 0x41};
inline constexpr uint8_t Tracks[] = {4, 0x16, 0x54, 0xAE, 0x6B};
inline constexpr uint8_t TrackEntry[] = {1, 0xAE};
inline constexpr uint8_t TrackNumber[] = {1, 0xD7};
inline constexpr uint8_t TrackUID[] = {2, 0x73, 0xC5};
inline constexpr uint8_t TrackType[] = {1, 0x83};
inline constexpr uint8_t FlagEnabled[] = {1, 0xB9};
inline constexpr uint8_t FlagDefault[] = {1, 0x88};
inline constexpr uint8_t FlagForced[] = {2, 0x55, 0xAA};
inline constexpr uint8_t FlagLacing[] = {1, 0x9C};
inline constexpr uint8_t MinCache[] = {2, 0x6D, 0xE7};
inline constexpr uint8_t TrackTimecodeScale[] = {3, 0x23, 0x31, 0x4F};
inline constexpr uint8_t MaxBlockAdditionID[] = {2, 0x55, 0xEE};
inline constexpr uint8_t CodecID[] = {1, 0x86};
inline constexpr uint8_t CodecPrivate[] = {2, 0x63, 0xA2};
inline constexpr uint8_t CodecDecodeAll[] = {1, 0xAA};
inline constexpr uint8_t TrackOverlay[] = {2, 0x6F, 0xAB};
inline constexpr uint8_t Video[] = {1, 0xE0};
inline constexpr uint8_t FlagInterlaced[] = {1, 0x9A};
inline constexpr uint8_t PixelWidth[] = {1, 0xB0};
inline constexpr uint8_t PixelHeight[] = {1, 0xBA};
inline constexpr uint8_t DisplayWidth[] = {2, 0x54, 0xB0};
inline constexpr uint8_t DisplayHeight[] = {2, 0x54, 0xBA};
inline constexpr uint8_t DisplayUnit[] = {2, 0x54, 0xB2};
inline constexpr uint8_t Audio[] = {1, 0xE1};
inline constexpr uint8_t SamplingFrequency[] = {1, 0xB5};
inline constexpr uint8_t Channels[] = {1, 0x9F};
inline constexpr uint8_t BitDepth[] = {2, 0x62, 0x64};
inline constexpr uint8_t Cluster[] = {4, 0x1F, 0x43, 0xB6, 0x75};
inline constexpr uint8_t Timecode[] = {1, 0xE7};
inline constexpr uint8_t SimpleBlock[] = {1, 0xA3};
inline constexpr uint8_t Cues[] = {4, 0x1C, 0x53, 0xBB, 0x6B};
inline constexpr uint8_t CuePoint[] = {1, 0xBB};
inline constexpr uint8_t CueTime[] = {1, 0xB3};
inline constexpr uint8_t CueTrackPositions[] = {1, 0xB7};
inline constexpr uint8_t CueTrack[] = {1, 0xF7};
inline constexpr uint8_t CueClusterPosition[] = {1, 0xF1};
} // namespace NmMatroskaId

// Writes the EBML elements of a Matroska file, one operation per element kind. It counts the
// bytes itself instead of asking the stream, and every master element gets an 8-byte size that
// is patched by seeking back when the element ends, so clusters stream straight to the file.
// Without a stream it only counts, for size estimates. Segment and Cluster start as "unknown
// size", so a file cut off mid-cluster still reads up to its last complete block.
class CmMatroskaEmitter
{
public:
    // A null stream is allowed and selects counting only.
    explicit CmMatroskaEmitter(std::ostream* stream);
    // Closes nothing: an element still open keeps the size it was started with, which is unknown
    // for a Segment or Cluster and 0 for the other masters.
    virtual ~CmMatroskaEmitter() = default;
    // A copy would keep its own position and open elements over the same stream, and the two would
    // soon disagree with it.
    CmMatroskaEmitter(const CmMatroskaEmitter&) = delete;
    CmMatroskaEmitter& operator=(const CmMatroskaEmitter&) = delete;

    virtual uint64_t GetPosition() const;
    // Open elements are left as they are, so after rewriting something the caller must come back
    // to where it was before going on.
    virtual void SetPosition(uint64_t position);
    // Closes the innermost open element, whatever its kind; the caller has to keep track of which
    // one that is.
    virtual void EndElement();
    virtual void WriteHeader();
    virtual void StartSegment();
    virtual void StartSeekHead();
    virtual void StartSeek();
    virtual void WriteSeekID(NmMatroskaId::ElementId target);
    // Takes the same 11 bytes for any position, so it can be written as 0 first and filled in once
    // the target's place is known.
    virtual void WriteSeekPosition(uint64_t position);
    virtual void StartInfo();
    // Nanoseconds per tick: with 1000000 the times in clusters and cues, and the duration, count
    // milliseconds.
    virtual void WriteTimecodeScale(uint64_t value);
    // Counted in ticks of the timecode scale, and always 11 bytes long, so it can be rewritten in
    // place when the real length is known.
    virtual void WriteDuration(double value);
    virtual void WriteMuxingApp(std::string value);
    virtual void WriteWritingApp(std::string value);
    virtual void StartTracks();
    virtual void StartTrackEntry();
    virtual void WriteTrackNumber(uint64_t value);
    virtual void WriteTrackUID(std::string value);
    virtual void WriteTrackType(int value);
    virtual void WriteFlagEnabled(uint8_t value);
    virtual void WriteFlagDefault(uint8_t value);
    virtual void WriteFlagForced(uint8_t value);
    virtual void WriteFlagLacing(uint8_t value);
    virtual void WriteMinCache(uint64_t value);
    virtual void WriteTrackTimecodeScale(double value);
    virtual void WriteMaxBlockAdditionID(uint64_t value);
    virtual void WriteCodecID(std::string value);
    // Takes the bytes over: the vector passed in is empty afterwards.
    virtual void WriteCodecPrivate(std::vector<uint8_t>&& value);
    virtual void WriteCodecDecodeAll(uint8_t value);
    virtual void WriteTrackOverlay(uint64_t value);
    virtual void StartVideo();
    virtual void WriteFlagInterlaced(uint8_t value);
    virtual void WritePixelWidth(uint64_t value);
    virtual void WritePixelHeight(uint64_t value);
    virtual void WriteDisplayWidth(uint64_t value);
    virtual void WriteDisplayHeight(uint64_t value);
    virtual void WriteDisplayUnit(uint64_t value);
    virtual void StartAudio();
    virtual void WriteSamplingFrequency(double value);
    virtual void WriteChannels(uint64_t value);
    virtual void WriteBitDepth(uint64_t value);
    // The cluster's Timecode has to come before its blocks, as their offsets are relative to it.
    virtual void StartCluster();
    virtual void WriteTimecode(uint64_t value);
    // Forwards the pointer and size of the pair to the overload below.
    virtual void WriteSimpleBlock(uint64_t track, int64_t timeOffset, bool keyFrame,
                                  const std::pair<const uint8_t*, uint64_t>& data);
    // The offset is in ticks from the cluster's Timecode and may be negative: a block at 5040 in a
    // cluster at 5000 has 40. The data is only read during the call.
    virtual void WriteSimpleBlock(uint64_t track, int64_t timeOffset, bool keyFrame, const uint8_t* data,
                                  uint64_t size);
    virtual void StartCues();
    virtual void StartCuePoint();
    virtual void WriteCueTime(uint64_t value);
    // Goes inside a CuePoint, after its CueTime, so closing one full cue takes two EndElement
    // calls, and the Cues element a third.
    virtual void StartCueTrackPositions();
    virtual void WriteCueTrack(uint64_t value);
    virtual void WriteCueClusterPosition(uint64_t value);

private:
    // The one place where bytes reach the stream, which is what keeps m_position right.
    void Write(const uint8_t* bytes, uint64_t size);
    void WriteId(NmMatroskaId::ElementId id);
    void WriteLongSize(uint64_t size);
    // The ID, then an 8-byte size field that EndElement can overwrite: 0 by default, or the
    // unknown size for elements that must stay readable when never closed.
    void StartMaster(NmMatroskaId::ElementId id, bool unknownSize = false);
    void WriteUnsigned(NmMatroskaId::ElementId id, uint64_t value);
    void WriteFloat(NmMatroskaId::ElementId id, double value);
    void WriteBytes(NmMatroskaId::ElementId id, const uint8_t* bytes, uint64_t size);

    // Not owned, and may be null; otherwise it must outlive the emitter and be able to seek.
    std::ostream* m_stream;
    // Where the next byte goes, counted from construction; it moves with or without a stream.
    uint64_t m_position = 0;
    // For each open master element, the position of its size field.
    std::vector<uint64_t> m_openElements;
};
} // namespace NmToolkit
