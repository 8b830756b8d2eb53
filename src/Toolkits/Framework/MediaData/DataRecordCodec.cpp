/*
 * Turns a data item into record bytes and back. Writing takes two passes that must agree:
 * GetSerializedSize adds up what SerializeData later puts down, and both begin with RecordTypeOf
 * and CollectEntries, so they refuse the same items. ValueSize and BodySize mirror WriteValue and
 * WriteBody; a change to one needs the same change in its partner and in the matching read
 * function. Reading starts in DeserializeData, which gathers the properties first and then calls
 * the body reader for the record type. The writer is given no buffer end, so the size pass has to
 * come first.
 */
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"

#include "Primitives/Common/ClassMemo.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/MediaData/DataRecordFields.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace NmToolkit
{
namespace
{
using namespace NmDataRecord;

// One property as it will be written.
struct SmEntry
{
    // Both pointers are borrowed, the name from the caller's set and the property from the item,
    // so an entry must not outlive the call that collected it.
    const std::string* name;
    const ImProperty* property;
    property_type_t type;
};

// The wire type of a property: its first typed face in wire order. A privacy mask has no byte
// form; its string face only throws to say so.
bool FindWireType(const ImProperty& property, property_type_t& type)
{
    // Has to stay ahead of the string test below, which a privacy mask would pass as well.
    if (dynamic_cast<const ImPrivacyMaskProperty*>(&property) != nullptr)
        return false;
    if (dynamic_cast<const ImBooleanProperty*>(&property) != nullptr)
        type = BooleanValue;
    else if (dynamic_cast<const ImByteArrayProperty*>(&property) != nullptr)
        type = ByteArrayValue;
    else if (dynamic_cast<const ImDoubleProperty*>(&property) != nullptr)
        type = DoubleValue;
    else if (dynamic_cast<const ImInt32Property*>(&property) != nullptr)
        type = Int32Value;
    else if (dynamic_cast<const ImInt64Property*>(&property) != nullptr)
        type = Int64Value;
    else if (dynamic_cast<const ImStringProperty*>(&property) != nullptr)
        type = StringValue;
    else if (dynamic_cast<const ImUTCTimeProperty*>(&property) != nullptr)
        type = UTCTimeValue;
    else
        return false;
    return true;
}

// As FindWireType, remembered per class: every property of every record asks it twice.
bool WireTypeOf(const ImProperty& property, property_type_t& type)
{
    // The wire type, or -1 for none.
    thread_local NmCommon::CmClassMemo<int> memo;
    // Remembering per class works because the answer depends on the object's dynamic type alone. A
    // test of the object's value inside FindWireType would be answered for the whole class from a
    // single object. Being thread_local, the memo needs no lock.
    const int known = memo.Get(property,
                               [](const ImProperty& object)
                               {
                                   // Only a starting value: FindWireType sets it whenever it
                                   // returns true, and otherwise -1 is remembered.
                                   property_type_t found = BooleanValue;
                                   return FindWireType(object, found) ? static_cast<int>(found) : -1;
                               });
    if (known < 0)
        return false;
    type = static_cast<property_type_t>(known);
    return true;
}

// The bytes WriteValue puts down for the entry, without its type and name. A string of 5 bytes
// gives 4 + 5 = 9, the 4 being its length field.
uint64_t ValueSize(const SmEntry& entry)
{
    switch (entry.type)
    {
    case BooleanValue: return 1;
    case ByteArrayValue: return 4 + NmCommon::CastByClass<const ImByteArrayProperty>(entry.property)->GetValue().size();
    case DoubleValue: return kDoubleValueSize;
    case Int32Value: return 4;
    case StringValue:
        return 4 + NmCommon::CastByClass<const ImStringProperty>(entry.property)->GetValueReference().size();
    case Int64Value:
    case UTCTimeValue: return 8;
    }
    return 0;
}

// The properties of `names` that `data` has, in set order; false when one cannot travel: its
// kind has no wire type, or a name or length does not fit its field.
bool CollectEntries(const ImData& data, const std::set<std::string>& names, std::vector<SmEntry>& entries)
{
    for (const std::string& name : names)
    {
        const ImProperty* property = data.GetProperty(name);
        // A selected name the item lacks is skipped and is no reason to refuse the item.
        if (property == nullptr)
            continue;
        SmEntry entry{&name, property, BooleanValue};
        // WireTypeOf fills in entry.type, which ValueSize switches on, so this has to run before
        // the length check below.
        if (!WireTypeOf(*property, entry.type) || name.size() > kMaxNameLength)
            return false;
        // Taking off the 4-byte length field leaves the content length: a 10-byte text has
        // ValueSize 14 and is compared as 10. The type test is needed because the subtraction is
        // unsigned; a boolean's 1 - 4 would wrap to a huge number and be refused.
        if ((entry.type == ByteArrayValue || entry.type == StringValue) && ValueSize(entry) - 4 > kMaxLength32)
            return false;
        entries.push_back(entry);
    }
    // Counted after the lookups, since only properties that were found take up room: 70000 names
    // of which the item has 10 still pass.
    return entries.size() <= kMaxPropertyCount;
}

// The record type by the item's interfaces, or -1 for what has no record.
int FindRecordType(const ImData& data)
{
    if (dynamic_cast<const ImEventData*>(&data) != nullptr)
        return EventRecord;
    if (dynamic_cast<const ImSearchData*>(&data) != nullptr)
        return SearchRecord;
    // Must precede the media test, or an image or vector that is also ImMediaData would be written
    // as a media record.
    if (dynamic_cast<const ImImage*>(&data) != nullptr || dynamic_cast<const ImMediaDataVector*>(&data) != nullptr)
        return -1;
    if (dynamic_cast<const ImMediaData*>(&data) != nullptr)
        return MediaRecord;
    if (dynamic_cast<const ImLiveStatusData*>(&data) != nullptr)
        return LiveStatusRecord;
    return -1;
}

// The record type, remembered per class; false for what has no record.
bool RecordTypeOf(const ImData& data, record_type_t& type)
{
    thread_local NmCommon::CmClassMemo<int> memo;
    const int known = memo.Get(data, FindRecordType);
    if (known < 0)
        return false;
    type = static_cast<record_type_t>(known);
    // The text length belongs to the object, not to its class, so it is checked on each call and
    // kept out of the memo.
    return type != SearchRecord || NmCommon::CastByClass<const ImSearchData>(&data)->GetText().size() <= kMaxLength32;
}

// A search body with a 3-byte text and 10 data bytes takes 8 + 8 + 4 + 3 + 8 + 10 = 41 bytes. The
// other types have just the 8-byte data size and the data, here 18.
uint64_t BodySize(const ImData& data, record_type_t type)
{
    if (type == SearchRecord)
        return 8 + 8 + 4 + NmCommon::CastByClass<const ImSearchData>(&data)->GetText().size() + 8 + data.GetDataSize();
    return 8 + data.GetDataSize();
}

// Field order and widths must match ReadValue, and the number of bytes must match ValueSize.
void WriteValue(CmRecordWriter& writer, const SmEntry& entry)
{
    switch (entry.type)
    {
    case BooleanValue:
        writer.Byte(NmCommon::CastByClass<const ImBooleanProperty>(entry.property)->GetValue() ? 1 : 0);
        return;
    case ByteArrayValue:
    {
        const std::vector<uint8_t>& bytes =
            NmCommon::CastByClass<const ImByteArrayProperty>(entry.property)->GetValue();
        // The cast loses nothing, because CollectEntries has already refused arrays longer than
        // the field can describe.
        writer.BigEndian(static_cast<uint32_t>(bytes.size()));
        writer.Bytes(bytes.data(), bytes.size());
        return;
    }
    case DoubleValue:
    {
        const SmEncodedDouble encoded =
            EncodeDouble(NmCommon::CastByClass<const ImDoubleProperty>(entry.property)->GetValue());
        writer.Byte(encoded.doubleClass);
        writer.BigEndian(encoded.exponent);
        writer.BigEndian(encoded.mantissa);
        return;
    }
    case Int32Value: writer.BigEndian(NmCommon::CastByClass<const ImInt32Property>(entry.property)->GetValue()); return;
    case Int64Value: writer.BigEndian(NmCommon::CastByClass<const ImInt64Property>(entry.property)->GetValue()); return;
    case StringValue:
        writer.Text(NmCommon::CastByClass<const ImStringProperty>(entry.property)->GetValueReference());
        return;
    case UTCTimeValue:
        writer.BigEndian(NmCommon::CastByClass<const ImUTCTimeProperty>(entry.property)->GetValue());
        return;
    }
}

void WriteBody(CmRecordWriter& writer, const ImData& data, record_type_t type)
{
    // Search records put their times and text ahead of the part shared by all types. Event and
    // media items write no times of their own here.
    if (type == SearchRecord)
    {
        writer.BigEndian(data.GetBeginTimeStamp());
        writer.BigEndian(data.GetEndTimeStamp());
        writer.Text(NmCommon::CastByClass<const ImSearchData>(&data)->GetText());
    }
    const uint64_t size = data.GetDataSize();
    writer.BigEndian(size);
    writer.Bytes(data.GetDataPointer(), size);
}

// The chunk head: the record size in lower-case hexadecimal without leading zeros.
std::string ChunkSizeText(uint64_t recordSize)
{
    // The largest 64-bit number has 16 hexadecimal digits, so to_chars cannot run out of room. It
    // writes no terminator, hence the string is built up to the returned end. A size of 300 gives
    // "12c".
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, recordSize, 16).ptr;
    return std::string(digits, end);
}

void WriteChunkHead(uint64_t recordSize, uint8_t*& cursor)
{
    CmRecordWriter writer(cursor);
    const std::string head = ChunkSizeText(recordSize) + "\r\n";
    writer.Bytes(head.data(), head.size());
    cursor = writer.Position();
}

void WriteChunkEnd(uint8_t*& cursor)
{
    *cursor++ = '\r';
    *cursor++ = '\n';
}

// Used for both the size and the content of an error chunk, so the two cannot differ for the same
// prefix and error.
std::string ErrorText(const std::string& prefix, const ImToolkitError& error)
{
    return prefix + " : " + error.GetDescription();
}

// `type` is the raw byte from the record, so it may match no known type. Null stands for that as
// well as for a value that runs past the chunk.
std::unique_ptr<ImProperty> ReadValue(CmRecordReader& reader, uint8_t type)
{
    switch (type)
    {
    case BooleanValue:
        // Any byte other than 0 reads as true; a 2 would be written back as 1.
        if (uint8_t value = 0; reader.BigEndian(value))
            return std::make_unique<CmBooleanProperty>(value != 0);
        break;
    case ByteArrayValue:
    {
        uint32_t size = 0;
        const uint8_t* bytes = nullptr;
        // The vector is built only after Bytes has accepted the size, so a length field larger
        // than the chunk leads to no allocation.
        if (reader.BigEndian(size) && reader.Bytes(size, bytes))
            return std::make_unique<CmByteArrayProperty>(std::vector<uint8_t>(bytes, bytes + size));
        break;
    }
    case DoubleValue:
    {
        SmEncodedDouble encoded{};
        if (reader.BigEndian(encoded.doubleClass) && reader.BigEndian(encoded.exponent) &&
            reader.BigEndian(encoded.mantissa))
            return std::make_unique<CmDoubleProperty>(DecodeDouble(encoded));
        break;
    }
    case Int32Value:
        if (int32_t value = 0; reader.BigEndian(value))
            return std::make_unique<CmInt32Property>(value);
        break;
    case Int64Value:
        if (int64_t value = 0; reader.BigEndian(value))
            return std::make_unique<CmInt64Property>(value);
        break;
    case StringValue:
        if (std::string value; reader.Text<uint32_t>(value))
            return std::make_unique<CmStringProperty>(std::move(value));
        break;
    case UTCTimeValue:
        if (int64_t value = 0; reader.BigEndian(value))
            return std::make_unique<CmUTCTimeProperty>(value);
        break;
    default: break;
    }
    return nullptr;
}

// A later entry of a name replaces the earlier one.
bool ReadProperty(CmRecordReader& reader, CmPropertySet& properties)
{
    uint8_t type = 0;
    std::string name;
    // The type is not judged until ReadValue, after the name has been read.
    if (!reader.BigEndian(type) || !reader.Text<uint16_t>(name))
        return false;
    std::unique_ptr<ImProperty> property = ReadValue(reader, type);
    if (!property)
        return false;
    // The set takes the property over, and only once its value has been decoded completely.
    properties.SetProperty(name, property.release());
    return true;
}

// The set comes in as a reference to its owner and is released only when an item is built. On an
// earlier return DeserializeData still owns it and frees it.
std::unique_ptr<ImData> ReadEvent(CmRecordReader& reader, std::unique_ptr<CmPropertySet>& properties)
{
    uint64_t size = 0;
    const uint8_t* bytes = nullptr;
    if (!reader.BigEndian(size) || !reader.Bytes(size, bytes))
        return nullptr;
    // An event with an empty text has no packet and travels with an empty body.
    if (size == 0)
        return std::unique_ptr<ImData>(
            new CmEventData(std::string(), NmTimeStamp::CmTimeStamp(), properties.release()));
    const NmGenericByteData::CmGenericMetaDataStreamPacket packet(bytes, size);
    // Checked before the release below, so a refused body leaves the set with its owner.
    if (packet.IsEmpty() || !packet.IsMetaDataStreamPacket())
        return nullptr;
    return std::unique_ptr<ImData>(new CmEventData(packet, properties.release()));
}

std::unique_ptr<ImData> ReadSearch(CmRecordReader& reader, std::unique_ptr<CmPropertySet>& properties)
{
    int64_t begin = 0;
    int64_t end = 0;
    std::string text;
    uint64_t size = 0;
    const uint8_t* bytes = nullptr;
    if (!reader.BigEndian(begin) || !reader.BigEndian(end) || !reader.Text<uint32_t>(text) || !reader.BigEndian(size) ||
        !reader.Bytes(size, bytes))
        return nullptr;
    // A time that does not fit throws here, so both stamps are built before anything is released
    // from its owner.
    const NmTimeStamp::CmTimeStamp beginStamp(begin);
    const NmTimeStamp::CmTimeStamp endStamp(end);
    auto block = std::make_unique<std::vector<uint8_t>>(bytes, bytes + size);
    // Ownership passes only once the item is allocated.
    return std::unique_ptr<ImData>(
        new CmSearchData(beginStamp, endStamp, std::move(text), block.release(), properties.release()));
}

std::unique_ptr<ImData> ReadMedia(CmRecordReader& reader, std::unique_ptr<CmPropertySet>& properties)
{
    uint64_t size = 0;
    const uint8_t* bytes = nullptr;
    if (!reader.BigEndian(size) || !reader.Bytes(size, bytes))
        return nullptr;
    CmMediaDataFactory factory;
    // No bytes make the empty media data; the factory takes over the buffer and the set.
    uint8_t* buffer = nullptr;
    if (size != 0)
    {
        // The chunk belongs to the caller, so the media data gets a copy of its own. By now
        // reader.Bytes has confirmed that `size` bytes are there.
        buffer = new uint8_t[size];
        std::memcpy(buffer, bytes, size);
    }
    // A null result from the factory makes this pointer empty, which DeserializeData reports as
    // false.
    return std::unique_ptr<ImData>(
        factory.CreateSingleMediaData(buffer, size, NmTimeStamp::CmTimeStamp(), false, properties.release()));
}

// Takes no property set: entries ahead of a live status body must still decode, but are then
// dropped with the set.
std::unique_ptr<ImData> ReadLiveStatus(CmRecordReader& reader)
{
    std::string report;
    // WriteBody wrote this as an 8-byte size and the data bytes, which is the layout of a text
    // with a 64-bit length.
    if (!reader.Text<uint64_t>(report))
        return nullptr;
    return std::make_unique<CmLiveStatusData>(std::move(report));
}
} // namespace

// 0 can stand for a refusal because a real record has at least its head. Media data without bytes,
// sent with one 64-bit integer under a 4-byte name, takes 3 + (3 + 4 + 8) + 8 = 26.
uint64_t GetSerializedSize(const ImData& data, const std::set<std::string>& names)
{
    record_type_t type = ErrorRecord;
    std::vector<SmEntry> entries;
    if (!RecordTypeOf(data, type) || !CollectEntries(data, names, entries))
        return 0;
    uint64_t size = kRecordHeadSize;
    for (const SmEntry& entry : entries)
        size += kEntryHeadSize + entry.name->size() + ValueSize(entry);
    return size + BodySize(data, type);
}

bool SerializeData(const ImData& data, const std::set<std::string>& names, uint8_t*& cursor)
{
    record_type_t type = ErrorRecord;
    std::vector<SmEntry> entries;
    // Every refusal is decided here, before the first byte is written, which is why a false result
    // leaves the buffer and cursor untouched.
    if (!RecordTypeOf(data, type) || !CollectEntries(data, names, entries))
        return false;
    CmRecordWriter writer(cursor);
    writer.Byte(type);
    // Neither this cast nor the one for the name length can truncate, as CollectEntries has
    // checked both limits.
    writer.BigEndian(static_cast<uint16_t>(entries.size()));
    for (const SmEntry& entry : entries)
    {
        writer.Byte(entry.type);
        writer.BigEndian(static_cast<uint16_t>(entry.name->size()));
        writer.Bytes(entry.name->data(), entry.name->size());
        WriteValue(writer, entry);
    }
    WriteBody(writer, data, type);
    cursor = writer.Position();
    return true;
}

uint64_t GetChunkSize(uint64_t recordSize)
{
    // The 4 covers two CR LF pairs, one after the size and one after the record. A record of 300
    // bytes makes a chunk of 300 + 3 + 4 = 307.
    return recordSize + ChunkSizeText(recordSize).size() + 4;
}

bool WriteDataChunk(const ImData& data, const std::set<std::string>& names, uint64_t recordSize, uint8_t*& cursor)
{
    // Nothing compares `recordSize` with the bytes that follow, so the item and names must be
    // unchanged since GetSerializedSize was called. A wrong size would give the peer a broken
    // chunk.
    WriteChunkHead(recordSize, cursor);
    if (!SerializeData(data, names, cursor))
        return false;
    WriteChunkEnd(cursor);
    return true;
}

uint64_t GetErrorChunkSize(const std::string& prefix, const ImToolkitError& error)
{
    const uint64_t textSize = ErrorText(prefix, error).size();
    // The record is the type byte, the 4-byte length and the text. Prefix "a" and description "bc"
    // give the 6-byte text "a : bc", a record of 11 bytes and a chunk of 11 + 1 + 4 = 16.
    return textSize > kMaxLength32 ? 0 : GetChunkSize(1 + 4 + textSize);
}

bool WriteErrorChunk(const std::string& prefix, const ImToolkitError& error, uint8_t*& cursor)
{
    const std::string text = ErrorText(prefix, error);
    // Tested before the head is written, so unlike in WriteDataChunk a false result leaves the
    // cursor where it was.
    if (text.size() > kMaxLength32)
        return false;
    WriteChunkHead(1 + 4 + text.size(), cursor);
    CmRecordWriter writer(cursor);
    writer.Byte(ErrorRecord);
    writer.Text(text);
    cursor = writer.Position();
    WriteChunkEnd(cursor);
    return true;
}

bool DeserializeData(const uint8_t*& cursor, uint64_t size, ImData*& data)
{
    CmRecordReader reader(cursor, size);
    uint8_t type = 0;
    // An empty chunk ends here, having no type byte.
    if (!reader.BigEndian(type))
        return false;
    // Handled before the property count is read, because an error record has none. If its text is
    // cut short, the result is false and nothing is thrown.
    if (type == ErrorRecord)
    {
        std::string message;
        if (!reader.Text<uint32_t>(message))
            return false;
        throw CmStreamError<0>(message);
    }

    uint16_t count = 0;
    if (!reader.BigEndian(count))
        return false;
    auto properties = std::make_unique<CmPropertySet>();
    for (uint16_t index = 0; index < count; ++index)
    {
        if (!ReadProperty(reader, *properties))
            return false;
    }

    std::unique_ptr<ImData> result;
    // The properties come before the body, so an unknown record type is noticed only here, where
    // it leaves `result` empty.
    switch (type)
    {
    case EventRecord: result = ReadEvent(reader, properties); break;
    case SearchRecord: result = ReadSearch(reader, properties); break;
    case MediaRecord: result = ReadMedia(reader, properties); break;
    case LiveStatusRecord: result = ReadLiveStatus(reader); break;
    default: break;
    }
    if (!result)
        return false;
    // The old item goes only when the new one is complete, so a false return or an exception above
    // leaves the caller's item intact. `data` must therefore be null or point to an item that may
    // be deleted.
    delete data;
    data = result.release();
    cursor = reader.Position();
    return true;
}
} // namespace NmToolkit
