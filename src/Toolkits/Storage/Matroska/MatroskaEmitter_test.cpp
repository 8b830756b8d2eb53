/*
 * Checks the Matroska emitter at byte level, without any media tool. Small lambdas drive a fresh
 * emitter over a string stream, and the hex of what it wrote is compared with lines that a Python
 * script builds from the EBML rules on its own. Two further tests look at state that lasts across
 * calls: sizes patched into earlier bytes when an element ends, and positions used to go back and
 * overwrite. The last one runs the same steps with and without a stream, since both must report
 * equal positions.
 */
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

namespace
{
using NmToolkit::CmMatroskaEmitter;
namespace Id = NmToolkit::NmMatroskaId;

// Two lower-case digits for a byte, high nibble first, so the text equals what Python's
// bytes.hex() prints for the same data.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned because a plain char may be signed: 0xA3 would then be
    // negative, and the shift would give an index in front of the digit table.
    for (const unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Gives the callback an emitter of its own, so positions and open elements cannot leak from one
// case into the next. The stream is read back as soon as the callback returns, so a callback has
// to end the elements whose final sizes it wants to see.
std::string Written(const std::function<void(CmMatroskaEmitter&)>& write)
{
    std::stringstream stream;
    CmMatroskaEmitter emitter(&stream);
    write(emitter);
    return stream.str();
}

// Yields 0, 1, 2 and so on up to count - 1, the same bytes as Python's bytes(range(count)). The
// parameter type limits the length to 255.
std::vector<uint8_t> Counting(uint8_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// The same elements built by Python from the EBML rules, one hex line per case.
const char* const GoldenScript = R"(import struct
def size(n): return bytes([0x80 | n]) if n <= 126 else b'\x01' + n.to_bytes(7, 'big')
def el(i, p): return bytes.fromhex(i) + size(len(p)) + p
def uint(i, v):
    n = max(1, (v.bit_length() + 7) // 8)
    return bytes.fromhex(i) + bytes([0x80 | n]) + v.to_bytes(n, 'big')
def flt(i, v): return bytes.fromhex(i) + b'\x88' + struct.pack('>d', v)
def master(i, p): return bytes.fromhex(i) + b'\x01' + len(p).to_bytes(7, 'big') + p
def block(track, offset, key, data):
    number = bytes([0x80 | track]) if track < 128 else b'\x01' + track.to_bytes(7, 'big')
    body = number + struct.pack('>hB', offset, 0x80 if key else 0) + data
    return b'\xa3\x01' + len(body).to_bytes(7, 'big') + body
header = master('1a45dfa3', uint('4286', 1) + uint('42f7', 1) + uint('42f2', 4) + uint('42f3', 8) +
                el('4282', b'matroska') + uint('4287', 2) + uint('4285', 2))
cases = [
    header,
    uint('d7', 0),
    uint('2ad7b1', 1000000),
    uint('6de7', 2**64 - 1),
    flt('4489', 1234.5),
    el('63a2', bytes(range(126))),
    el('63a2', bytes(range(127))),
    el('73c5', b'track-1'),
    block(1, 40, True, bytes.fromhex('abcdef')),
    block(300, -2, False, b'\x00'),
    master('4dbb', el('53ab', bytes.fromhex('1c53bb6b')) + b'\x53\xac\x88' + struct.pack('>Q', 5)),
    master('1549a966', uint('2ad7b1', 1000000) + flt('4489', 40.0) + el('4d80', b'mux') + el('5741', b'app')),
    master('1654ae6b', master('ae', uint('d7', 1) + uint('83', 1) + el('86', b'V_MJPEG') +
                              master('e0', uint('b0', 320) + uint('ba', 240)))),
    master('e1', flt('b5', 8000.0) + uint('9f', 1) + uint('6264', 16)),
    uint('b9', 1) + uint('88', 1) + uint('55aa', 0) + uint('9c', 0) + flt('23314f', 1.0) + uint('55ee', 0) +
        uint('aa', 1) + uint('6fab', 2) + uint('9a', 0) + uint('54b0', 4) + uint('54ba', 3) + uint('54b2', 3),
    master('1c53bb6b', master('bb', uint('b3', 0) + master('b7', uint('f7', 1) + uint('f1', 123)))),
    header + master('18538067', master('1f43b675', uint('e7', 0) + block(1, 0, True, b'\x01\x02'))),
]
for case in cases: print(case.hex())
)";

TEST(MatroskaEmitter, ElementsMatchTheirIndependentEncoding)
{
    // Cases are matched with the script's list by index alone, so an entry added, removed or moved
    // here needs the same change there. The plain values sit on encoding limits: 0 still takes one
    // byte (d7 81 00), 1000000 takes three (83 0f4240) and UINT64_MAX eight. A payload of 126
    // bytes has the one-byte size fe, while 127 needs 01 0000000000007f, because a single ff means
    // an unknown size.
    const std::vector<std::function<void(CmMatroskaEmitter&)>> cases = {
        [](CmMatroskaEmitter& e) { e.WriteHeader(); },
        [](CmMatroskaEmitter& e) { e.WriteTrackNumber(0); },
        [](CmMatroskaEmitter& e) { e.WriteTimecodeScale(1000000); },
        [](CmMatroskaEmitter& e) { e.WriteMinCache(UINT64_MAX); },
        [](CmMatroskaEmitter& e) { e.WriteDuration(1234.5); },
        [](CmMatroskaEmitter& e) { e.WriteCodecPrivate(Counting(126)); },
        [](CmMatroskaEmitter& e) { e.WriteCodecPrivate(Counting(127)); },
        [](CmMatroskaEmitter& e) { e.WriteTrackUID("track-1"); },
        [](CmMatroskaEmitter& e)
        {
            // The expected body is 81 for the track, 0028 for the offset 40, 80 for the key flag
            // and then the data: 7 bytes, announced by an eight-byte size.
            const uint8_t data[] = {0xAB, 0xCD, 0xEF};
            e.WriteSimpleBlock(1, 40, true, data, sizeof(data));
        },
        [](CmMatroskaEmitter& e)
        {
            // Track 300 no longer fits the one-byte form, so it is expected as 01 0000000000012c.
            // The offset is a signed 16-bit number, which turns -2 into fffe. This case also goes
            // through the overload that takes a pointer and size pair.
            const uint8_t data[] = {0x00};
            e.WriteSimpleBlock(300, -2, false, std::pair<const uint8_t*, uint64_t>(data, 1));
        },
        [](CmMatroskaEmitter& e)
        {
            // The position 5 would fit one byte, but a fixed eight are expected (53ac 88 and then
            // the number). That constant width is what lets a seek head be rewritten in place
            // later.
            e.StartSeek();
            e.WriteSeekID(Id::Cues);
            e.WriteSeekPosition(5);
            e.EndElement();
        },
        [](CmMatroskaEmitter& e)
        {
            e.StartInfo();
            e.WriteTimecodeScale(1000000);
            e.WriteDuration(40.0);
            e.WriteMuxingApp("mux");
            e.WriteWritingApp("app");
            e.EndElement();
        },
        [](CmMatroskaEmitter& e)
        {
            // EndElement names no element; it closes the innermost open one. The three calls at
            // the end therefore close the video settings, the track entry and the track list, in
            // that order.
            e.StartTracks();
            e.StartTrackEntry();
            e.WriteTrackNumber(1);
            e.WriteTrackType(1);
            e.WriteCodecID("V_MJPEG");
            e.StartVideo();
            e.WritePixelWidth(320);
            e.WritePixelHeight(240);
            e.EndElement();
            e.EndElement();
            e.EndElement();
        },
        [](CmMatroskaEmitter& e)
        {
            e.StartAudio();
            e.WriteSamplingFrequency(8000.0);
            e.WriteChannels(1);
            e.WriteBitDepth(16);
            e.EndElement();
        },
        [](CmMatroskaEmitter& e)
        {
            // These are written with no parent open, which shows that a plain element does not
            // depend on a surrounding master.
            e.WriteFlagEnabled(1);
            e.WriteFlagDefault(1);
            e.WriteFlagForced(0);
            e.WriteFlagLacing(0);
            e.WriteTrackTimecodeScale(1.0);
            e.WriteMaxBlockAdditionID(0);
            e.WriteCodecDecodeAll(1);
            e.WriteTrackOverlay(2);
            e.WriteFlagInterlaced(0);
            e.WriteDisplayWidth(4);
            e.WriteDisplayHeight(3);
            e.WriteDisplayUnit(3);
        },
        [](CmMatroskaEmitter& e)
        {
            e.StartCues();
            e.StartCuePoint();
            e.WriteCueTime(0);
            e.StartCueTrackPositions();
            e.WriteCueTrack(1);
            e.WriteCueClusterPosition(123);
            e.EndElement();
            e.EndElement();
            e.EndElement();
        },
        // Segment and Cluster open with the unknown size; once ended they read as any master.
        [](CmMatroskaEmitter& e)
        {
            // The cluster holds 3 bytes of timecode and a 15-byte block, so its size becomes 18;
            // the segment's becomes 12 + 18 = 30.
            const uint8_t data[] = {0x01, 0x02};
            e.WriteHeader();
            e.StartSegment();
            e.StartCluster();
            e.WriteTimecode(0);
            e.WriteSimpleBlock(1, 0, true, data, sizeof(data));
            e.EndElement();
            e.EndElement();
        },
    };
    const NmTestSupport::CmTempDirectory temp;
    const std::string script = temp / "golden.py";
    // The stream is a temporary that is destroyed at the end of this statement, so the script is
    // flushed and closed before Python opens it.
    std::ofstream(script) << GoldenScript;
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    std::istringstream golden(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script), &status));
    ASSERT_EQ(0, status);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Too few lines from the script stop the test here, with the case number, instead of
        // comparing against an empty string.
        std::string expected;
        ASSERT_TRUE(std::getline(golden, expected)) << "case " << i;
        EXPECT_EQ(expected, Hex(Written(cases[i]))) << "case " << i;
    }
}

TEST(MatroskaEmitter, SizesArePatchedInPlaceAndOpenPlaceholdersAreKnown)
{
    std::stringstream stream;
    CmMatroskaEmitter emitter(&stream);
    emitter.WriteHeader();
    // The header is 12 bytes of ID and size plus 35 of content: six small numbers of 4 bytes and
    // the 11-byte document type. The offsets below build on it: 47 for the segment, 59 for the
    // seek head, 71 for the cluster.
    ASSERT_EQ(47u, emitter.GetPosition());
    emitter.StartSegment();
    emitter.StartSeekHead();
    // An unfinished segment must carry the unknown size, so that a reader accepts a file that was
    // cut off. The seek head only gets a zero placeholder until it is ended.
    EXPECT_EQ("18538067"
              "01ffffffffffffff"
              "114d9b74"
              "0100000000000000",
              Hex(stream.str().substr(47)));
    emitter.EndElement();
    emitter.StartCluster();
    EXPECT_EQ("1f43b675"
              "01ffffffffffffff",
              Hex(stream.str().substr(71)));
    emitter.EndElement();
    emitter.WriteTrackUID("abc");
    const uint64_t before = emitter.GetPosition();
    // Closes the segment. Its size lies far behind the current position, so the emitter has to go
    // back to patch it and then return, or the next element would overwrite earlier bytes.
    emitter.EndElement();
    EXPECT_EQ(before, emitter.GetPosition());
    const std::string bytes = stream.str();
    ASSERT_EQ(before, bytes.size());
    // The segment's size: everything after its 12 bytes of ID and size.
    EXPECT_EQ("18538067"
              "01"
              "0000000000001e",
              Hex(bytes.substr(47, 12)));
    EXPECT_EQ("114d9b74"
              "0100000000000000",
              Hex(bytes.substr(59, 12)));
    EXPECT_EQ("1f43b675"
              "0100000000000000",
              Hex(bytes.substr(71, 12)));
    // Ending with nothing open changes nothing.
    emitter.EndElement();
    EXPECT_EQ(bytes, stream.str());
}

// Everything the export writes, in an order that mixes starts, ends and rewrites.
void WriteEverything(CmMatroskaEmitter& e, std::vector<uint64_t>& positions)
{
    const uint8_t data[300] = {};
    // Step n stores the position after it in positions[n], and later steps look up 1 and 22 by
    // number, so inserting a step means renumbering those and the indexes in the test below. The
    // vector must be empty on entry. Index 1 is the end of the segment's size, where the seek head
    // begins; index 22 is the end of the cluster, from where the last step closes the segment.
    const std::vector<std::function<void()>> steps = {
        [&] { e.WriteHeader(); },
        [&] { e.StartSegment(); },
        [&] { e.StartSeekHead(); },
        [&] { e.StartSeek(); },
        [&] { e.WriteSeekID(Id::Info); },
        [&] { e.WriteSeekPosition(0); },
        [&] { e.EndElement(); },
        [&] { e.EndElement(); },
        [&] { e.StartInfo(); },
        [&] { e.WriteTimecodeScale(1000000); },
        [&] { e.WriteDuration(0); },
        [&] { e.WriteMuxingApp(std::string(200, 'm')); },
        [&] { e.EndElement(); },
        [&] { e.StartTracks(); },
        [&] { e.StartTrackEntry(); },
        [&] { e.WriteCodecPrivate(Counting(200)); },
        [&] { e.EndElement(); },
        [&] { e.EndElement(); },
        [&] { e.StartCluster(); },
        [&] { e.WriteTimecode(70000); },
        [&] { e.WriteSimpleBlock(1, 0, true, data, sizeof(data)); },
        [&] { e.WriteSimpleBlock(200, 40, false, data, 5); },
        [&] { e.EndElement(); },
        [&] { e.SetPosition(positions.at(1)); },
        [&] { e.StartSeekHead(); },
        [&] { e.StartSeek(); },
        [&] { e.WriteSeekID(Id::Info); },
        [&] { e.WriteSeekPosition(UINT64_MAX); },
        [&] { e.EndElement(); },
        [&] { e.EndElement(); },
        [&] { e.SetPosition(positions.at(22)); },
        [&] { e.EndElement(); },
    };
    for (const auto& step : steps)
    {
        step();
        positions.push_back(e.GetPosition());
    }
}

TEST(MatroskaEmitter, NullStreamCountsAsARealOneAndSeekHeadsKeepTheirLength)
{
    std::stringstream stream;
    CmMatroskaEmitter real(&stream);
    CmMatroskaEmitter counting(nullptr);
    std::vector<uint64_t> realPositions;
    std::vector<uint64_t> countedPositions;
    WriteEverything(real, realPositions);
    WriteEverything(counting, countedPositions);
    // Comparing after each step, not just at the end, also covers the jumps back and the rewritten
    // seek head.
    EXPECT_EQ(realPositions, countedPositions);
    const std::string bytes = stream.str();
    // The position ends at the stream's length only because the rewrite replaced bytes instead of
    // adding some, and because the position was put back before the segment was closed.
    EXPECT_EQ(bytes.size(), real.GetPosition());
    // The seek head rewritten with the largest position ends where the first one did, and the
    // Info behind it is untouched.
    EXPECT_EQ(realPositions[7], realPositions[29]);
    // Index 4 is the position after the seek ID, so the 11 bytes from there are the position
    // element: two of ID, one of size and eight of value.
    EXPECT_EQ("53ac88ffffffffffffffff", Hex(bytes.substr(realPositions[4], 11)));
    EXPECT_EQ("1549a966", Hex(bytes.substr(realPositions[7], 4)));
}
} // namespace
