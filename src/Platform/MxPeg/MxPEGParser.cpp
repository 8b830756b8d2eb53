/*
 * Cuts one MxPEG frame at a time out of a byte source and hands it, still undecoded, to a
 * receiver. processStreamBytes finds the start marker FF D8, and ParseFrame walks the JPEG-style
 * segments from there to the end marker FF D9. Tables and the frame header carry over between
 * frames, so a later frame may leave them out. ParseFrame changes a copy of them, which replaces
 * the kept set only when the frame completes.
 */
#include "Platform/MxPeg/MxPEGParser.h"

#include "Platform/MxPeg/MxmException.h"

#include <algorithm>
#include <cstring>

namespace mx
{
namespace
{
uint32_t Big16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

// The sizes in the MXM comment are stored low byte first, unlike JPEG's own fields: 28 00 is 40
// tiles, or 640 pixels.
uint32_t Little16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// A table as a segment of its own. Built in one piece: GCC 12 at -O2 takes an insert after an
// initialiser list for a read past the end.
std::vector<uint8_t> Segment(uint8_t marker, const uint8_t* body, size_t length)
{
    std::vector<uint8_t> segment(4 + length);
    segment[0] = 0xFF;
    segment[1] = marker;
    // The length field counts its own two bytes but not the marker: a 65-byte body gives 67, in a
    // segment of 69 bytes.
    segment[2] = static_cast<uint8_t>((length + 2) >> 8);
    segment[3] = static_cast<uint8_t>((length + 2) & 0xFF);
    std::memcpy(segment.data() + 4, body, length);
    return segment;
}

// One DQT segment may hold several tables, so each is stored by its id and replaces only that
// slot. A 130-byte body of 8-bit tables yields two, at offsets 0 and 65. On failure the earlier
// ones are already stored, which is why the caller passes a copy.
bool ParseQuantisation(const uint8_t* body, size_t length, std::array<std::vector<uint8_t>, 4>& tables)
{
    for (size_t at = 0; at < length;)
    {
        const unsigned precision = body[at] >> 4;
        const unsigned id = body[at] & 15;
        const size_t size = precision == 0 ? 64 : 128;
        if (precision > 1 || id > 3 || at + 1 + size > length)
            return false;
        tables[id] = Segment(0xDB, body + at, 1 + size);
        at += 1 + size;
    }
    return true;
}

bool ParseHuffman(const uint8_t* body, size_t length, std::array<std::vector<uint8_t>, 8>& tables)
{
    for (size_t at = 0; at < length;)
    {
        // Each table opens with a class and id byte and 16 counts, which must be present before
        // they are summed.
        if (at + 17 > length)
            return false;
        const unsigned tableClass = body[at] >> 4;
        const unsigned id = body[at] & 15;
        size_t count = 0;
        for (size_t i = 1; i <= 16; ++i)
            count += body[at + i];
        if (tableClass > 1 || id > 3 || count > 256 || at + 17 + count > length)
            return false;
        // DC tables take slots 0 to 3 and AC tables 4 to 7, so AC table 1 lands in slot 5.
        tables[tableClass * 4 + id] = Segment(0xC4, body + at, 17 + count);
        at += 17 + count;
    }
    return true;
}
} // namespace

void MxPEGParser::reset()
{
    m_tables = SmTables();
    m_frameCompleted = false;
    m_end = false;
    m_error = false;
}

int32_t MxPEGParser::processStreamBytes(int32_t count)
{
    if (m_source == nullptr)
        throw mxmException({"MxPEGParser", "no stream source"});
    m_frameCompleted = false;
    m_error = false;
    // A negative count is treated as zero, and a large one is limited to what the source holds.
    const size_t available = static_cast<size_t>(std::max(0, std::min(count, m_source->remaining())));
    if (available == 0)
    {
        m_end = !m_source->hasData();
        return 0;
    }
    const uint8_t* p = m_source->next();
    size_t start = 0;
    // Bytes before the start marker are skipped. Without a marker, start stops at the last byte
    // and the input counts as cut.
    while (start + 1 < available && !(p[start] == 0xFF && p[start + 1] == 0xD8))
        ++start;
    size_t pos = start + 2;
    // Tables change only with a frame that completes.
    SmTables tables = m_tables;
    SmUndecodedMxPEGFrame frame;
    const EmParse parse = start + 1 < available ? ParseFrame(p, available, pos, tables, frame) : EmParse::Cut;
    if (parse == EmParse::Malformed)
    {
        // Nothing is taken from the source, so the same bytes would fail again unless the caller
        // moves it on.
        m_error = true;
        return 0;
    }
    if (parse == EmParse::Cut)
    {
        // The whole input is used up and no partial frame is kept, so count has to span a complete
        // frame.
        m_source->take(static_cast<int32_t>(available));
        m_end = !m_source->hasData();
        return static_cast<int32_t>(available);
    }
    m_tables = std::move(tables);
    m_source->take(static_cast<int32_t>(pos));
    m_end = !m_source->hasData();
    m_frameCompleted = true;
    // frame.scan still points into the bytes just taken, so the source must leave them in place
    // until the receiver returns.
    if (m_receiver != nullptr)
        m_receiver->receiveUndecodedFrame(frame);
    return static_cast<int32_t>(pos);
}

// On entry pos is just behind FF D8, and on Complete just behind FF D9. Cut means that the bytes
// ran out before the frame was finished, Malformed that more bytes would not help.
MxPEGParser::EmParse MxPEGParser::ParseFrame(const uint8_t* p, size_t available, size_t& pos, SmTables& tables,
                                             SmUndecodedMxPEGFrame& frame)
{
    bool hasScan = false;
    for (;;)
    {
        if (pos >= available)
            return EmParse::Cut;
        if (p[pos] != 0xFF)
            return EmParse::Malformed;
        // A marker may be preceded by any number of FF fill bytes.
        while (pos < available && p[pos] == 0xFF)
            ++pos;
        if (pos >= available)
            return EmParse::Cut;
        const uint8_t marker = p[pos++];
        if (marker == 0xD9)
            break;
        if (marker == 0xD8 || marker == 0x00)
            return EmParse::Malformed;
        // Restart markers and 01 stand alone, with no length field to read.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > available)
            return EmParse::Cut;
        const size_t length = Big16(p + pos);
        // The length includes its own two bytes; a smaller value would make bodyLength wrap
        // around.
        if (length < 2)
            return EmParse::Malformed;
        if (pos + length > available)
            return EmParse::Cut;
        const uint8_t* body = p + pos + 2;
        const size_t bodyLength = length - 2;
        switch (marker)
        {
        case 0xDB:
            if (!ParseQuantisation(body, bodyLength, tables.quantisation))
                return EmParse::Malformed;
            break;
        case 0xC4:
            if (!ParseHuffman(body, bodyLength, tables.huffman))
                return EmParse::Malformed;
            break;
        case 0xDD:
            if (bodyLength < 2)
                return EmParse::Malformed;
            tables.restartInterval = static_cast<uint16_t>(Big16(body));
            break;
        case 0xC0:
        case 0xC1:
        {
            if (bodyLength < 6 || body[0] != 8)
                return EmParse::Malformed;
            const int32_t height = static_cast<int32_t>(Big16(body + 1));
            const int32_t width = static_cast<int32_t>(Big16(body + 3));
            const size_t componentCount = body[5];
            if (width == 0 || height == 0 || componentCount < 1 || componentCount > 4 ||
                bodyLength < 6 + 3 * componentCount)
                return EmParse::Malformed;
            tables.components.clear();
            for (size_t i = 0; i < componentCount; ++i)
            {
                const uint8_t* c = body + 6 + 3 * i;
                // The sampling factors share a byte: 0x21 is h = 2, v = 1.
                const SmMxPEGComponent component{c[0], static_cast<uint8_t>(c[1] >> 4), static_cast<uint8_t>(c[1] & 15),
                                                 c[2]};
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
                    component.quantTable > 3)
                    return EmParse::Malformed;
                tables.components.push_back(component);
            }
            tables.width = width;
            tables.height = height;
            tables.hasFrameHeader = true;
            break;
        }
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            // Only sequential DCT frames are MxPEG.
            return EmParse::Malformed;
        case 0xFE:
            if (bodyLength >= 12 && std::memcmp(body, "MXM", 3) == 0)
            {
                const uint32_t columns = Little16(body + 4);
                const uint32_t rows = Little16(body + 6);
                // Rows follow each other without padding, as HasTile reads them, and only the
                // total is rounded up: 41 x 30 tiles are 1230 bits, or 154 bytes. The check below
                // keeps the copy inside the segment.
                const size_t bytes = (static_cast<size_t>(columns) * rows + 7) / 8;
                if (bytes > bodyLength - 12)
                    return EmParse::Malformed;
                frame.hasBitmap = true;
                frame.bitmapColumns = columns;
                frame.bitmapRows = rows;
                frame.bitmap.assign(body + 12, body + 12 + bytes);
            }
            break;
        case 0xDA:
        {
            // The scan header needs a count, two bytes per component and three closing bytes, so
            // 10 for three components. A second scan is refused.
            if (bodyLength < 1 || bodyLength < 1 + 2 * static_cast<size_t>(body[0]) + 3 || hasScan)
                return EmParse::Malformed;
            frame.scanHeader.assign(p + pos - 2, p + pos + length);
            size_t end = pos + length;
            const size_t scanStart = end;
            // The scan runs to the first marker that is neither a stuffed byte nor a restart.
            while (end + 1 < available &&
                   !(p[end] == 0xFF && p[end + 1] != 0x00 && !(p[end + 1] >= 0xD0 && p[end + 1] <= 0xD7)))
                ++end;
            // Only a following marker proves that the scan is whole.
            if (end + 1 >= available)
                return EmParse::Cut;
            frame.scan = p + scanStart;
            frame.scanLength = end - scanStart;
            hasScan = true;
            pos = end;
            // pos already stands on the next marker, so the step over the segment at the loop's
            // end must be skipped.
            continue;
        }
        default: break;
        }
        pos += length;
    }
    // The frame header may come from an earlier frame, but the scan has to be this frame's own.
    if (!hasScan || !tables.hasFrameHeader)
        return EmParse::Malformed;
    frame.width = tables.width;
    frame.height = tables.height;
    frame.components = tables.components;
    frame.restartInterval = tables.restartInterval;
    // Slots never filled are empty and add nothing. Tables kept from earlier frames are included,
    // so the receiver needs no memory of them.
    for (const auto& table : tables.quantisation)
        frame.tables.insert(frame.tables.end(), table.begin(), table.end());
    for (const auto& table : tables.huffman)
        frame.tables.insert(frame.tables.end(), table.begin(), table.end());
    return EmParse::Complete;
}
} // namespace mx
