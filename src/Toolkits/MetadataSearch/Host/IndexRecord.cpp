#include "Toolkits/MetadataSearch/Host/IndexRecord.h"

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/PluginGuard.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

namespace NmToolkit
{
namespace
{
const ImData& ItemOf(const kvxrIndexData_t* record)
{
    return *static_cast<const ImData*>(record->context);
}

// Ticks since 1601 of a property's milliseconds since 1970.
uint64_t TicksOf(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp(milliseconds).GetTicks();
}

// Fills the whole value, each of its three words at once: one assembled field by field and then
// read word by word, by the plug-in or by a copy, waits for the processor to merge the pieces.
void Store(kvxrPropertyValue_t& value, uint32_t type, uint64_t word, const void* data = nullptr)
{
    static_assert(sizeof value == 24 && offsetof(kvxrPropertyValue_t, int64) == 8 &&
                  offsetof(kvxrPropertyValue_t, bytes.data) == 16);
    const uint64_t first = type;
    const auto address = reinterpret_cast<uintptr_t>(data);
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::memcpy(bytes, &first, 8);
    std::memcpy(bytes + 8, &word, 8);
    std::memcpy(bytes + 16, &address, 8);
}

// Whether the property's class is exactly `Class`, told by the one type record of this library
// (a comparison of names would cost a string compare per miss); a class seen through another
// module's record only misses the fast road.
template <class Class> bool IsExactly(const std::type_info& type)
{
    return &type == &typeid(Class);
}

// The property as its exact class, when that is `Class`. The system's own property classes are
// final, so once the class is known the whole object is reached through the vtable's offset
// (the cast to void) and read without a virtual call or a search of the class graph.
template <class Class> const Class* AsExactly(const ImProperty& property)
{
    return IsExactly<Class>(typeid(property)) ? static_cast<const Class*>(dynamic_cast<const void*>(&property))
                                              : nullptr;
}

uint32_t LengthOf(size_t size)
{
    return static_cast<uint32_t>(size);
}

// Fills `value` from a property of a class other than the system's own, by its typed face,
// tested in the interface's order of kinds; false, with nothing written, for none of them.
bool DescribeByFace(const ImProperty& property, kvxrPropertyValue_t& value)
{
    if (const auto* boolean = dynamic_cast<const ImBooleanProperty*>(&property))
        Store(value, kvxrBoolean, boolean->GetValue() ? 1 : 0);
    else if (const auto* int32 = dynamic_cast<const ImInt32Property*>(&property))
        Store(value, kvxrInt32, static_cast<uint32_t>(int32->GetValue()));
    else if (const auto* int64 = dynamic_cast<const ImInt64Property*>(&property))
        Store(value, kvxrInt64, static_cast<uint64_t>(int64->GetValue()));
    else if (const auto* real = dynamic_cast<const ImDoubleProperty*>(&property))
        Store(value, kvxrDouble, std::bit_cast<uint64_t>(real->GetValue()));
    else if (const auto* time = dynamic_cast<const ImUTCTimeProperty*>(&property))
        Store(value, kvxrUTCTime, TicksOf(time->GetValue()));
    else if (const auto* bytes = dynamic_cast<const ImByteArrayProperty*>(&property))
        Store(value, kvxrByteArray, LengthOf(bytes->GetValue().size()), bytes->GetValue().data());
    else if (const auto* text = dynamic_cast<const ImStringProperty*>(&property))
        Store(value, kvxrString, LengthOf(text->GetValueReference().size()), text->GetValueReference().c_str());
    else
        return false;
    return true;
}

// Fills `value` from the property's kind; false, with nothing written, for a kind the interface
// has no code for, and for a time the tick count cannot hold. The system's own classes, met on
// nearly every lookup, are told apart here in a few compares.
bool Describe(const ImProperty& property, kvxrPropertyValue_t& value)
{
    if (const auto* text = AsExactly<CmStringProperty>(property))
        Store(value, kvxrString, LengthOf(text->GetValueReference().size()), text->GetValueReference().c_str());
    else if (const auto* int32 = AsExactly<CmInt32Property>(property))
        Store(value, kvxrInt32, static_cast<uint32_t>(int32->GetValue()));
    else if (const auto* int64 = AsExactly<CmInt64Property>(property))
        Store(value, kvxrInt64, static_cast<uint64_t>(int64->GetValue()));
    else if (const auto* real = AsExactly<CmDoubleProperty>(property))
        Store(value, kvxrDouble, std::bit_cast<uint64_t>(real->GetValue()));
    else if (const auto* time = AsExactly<CmUTCTimeProperty>(property))
        Store(value, kvxrUTCTime, TicksOf(time->GetValue()));
    else if (const auto* boolean = AsExactly<CmBooleanProperty>(property))
        Store(value, kvxrBoolean, boolean->GetValue() ? 1 : 0);
    else if (const auto* array = AsExactly<CmByteArrayProperty>(property))
        Store(value, kvxrByteArray, LengthOf(array->GetValue().size()), array->GetData());
    else
        return DescribeByFace(property, value);
    return true;
}

bool LookUp(const kvxrIndexData_t* record, const std::string& name, kvxrPropertyValue_t* value)
{
    const ImProperty* property = ItemOf(record).GetProperty(name);
    return property != nullptr && value != nullptr && Describe(*property, *value);
}

std::string Indexed(const std::string& name, int32_t index)
{
    return name + "[" + std::to_string(index) + "]";
}

kvxrBool_t GetBody(const kvxrIndexData_t* record, kvxrBuffer_t* body)
{
    if (body == nullptr)
        return 0;
    const ImData& item = ItemOf(record);
    if (const auto* media = dynamic_cast<const ImMediaData*>(&item))
        *body = {static_cast<uint32_t>(media->GetMediaBodySize()),
                 reinterpret_cast<const char*>(media->GetMediaBodyPointer())};
    else
        *body = {static_cast<uint32_t>(item.GetDataSize()), reinterpret_cast<const char*>(item.GetDataPointer())};
    return 1;
}

kvxrBool_t GetProperty(const kvxrIndexData_t* record, const kvxrBuffer_t* name, kvxrPropertyValue_t* value)
{
    return Guarded<kvxrBool_t>(0, [&] { return name != nullptr && LookUp(record, TextOf(*name), value); });
}

int32_t GetNumberOfObjects(const kvxrIndexData_t* record)
{
    return Guarded<int32_t>(0,
                            [&]
                            {
                                const auto* count =
                                    dynamic_cast<const ImInt32Property*>(ItemOf(record).GetProperty("NumberOfObjects"));
                                return count != nullptr ? count->GetValue() : 0;
                            });
}

kvxrBool_t GetObjectId(const kvxrIndexData_t* record, int32_t index, kvxrBuffer_t* id)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   const auto* text = dynamic_cast<const ImStringProperty*>(
                                       ItemOf(record).GetProperty(Indexed("ObjectId", index)));
                                   if (text == nullptr || id == nullptr)
                                       return false;
                                   *id = BufferOf(text->GetValueReference());
                                   return true;
                               });
}

kvxrBool_t GetIndexedProperty(const kvxrIndexData_t* record, const kvxrBuffer_t* name, int32_t index,
                              kvxrPropertyValue_t* value)
{
    return Guarded<kvxrBool_t>(0,
                               [&] { return name != nullptr && LookUp(record, Indexed(TextOf(*name), index), value); });
}
} // namespace

kvxrIndexData_t MakeIndexRecord(const ImData& item)
{
    return kvxrIndexData_t{
        &item,       item.GetBeginTimeStamp(), item.GetEndTimeStamp(), GetBody, GetProperty, GetNumberOfObjects,
        GetObjectId, GetIndexedProperty};
}
} // namespace NmToolkit
