#include "Toolkits/MetadataSearch/Host/IndexRecord.h"

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/PluginGuard.h"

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

void FillTicks(int64_t milliseconds, kvxrPropertyValue_t& value)
{
    value.type = kvxrUTCTime;
    // Properties hold milliseconds since 1970; the plug-in reads ticks since 1601.
    value.ticks = NmTimeStamp::CmTimeStamp(milliseconds).GetTicks();
}

// Whether the property's class is exactly `Class`, told by the one type record of this library
// (a comparison of names would cost a string compare per miss); a class seen through another
// module's record only misses the fast road.
template <class Class> bool IsExactly(const std::type_info& type)
{
    return &type == &typeid(Class);
}

// The system's own property classes, recognised by their exact class without a search of the
// class graph: a plain property's raw bytes are its value, a string's or byte array's raw bytes
// its content. False for any other class.
bool DescribeKnown(const ImProperty& property, kvxrPropertyValue_t& value)
{
    const std::type_info& type = typeid(property);
    const uint8_t* raw = property.GetData();
    if (IsExactly<CmStringProperty>(type) || IsExactly<CmByteArrayProperty>(type))
    {
        value.type = IsExactly<CmStringProperty>(type) ? kvxrString : kvxrByteArray;
        value.bytes.length = static_cast<uint32_t>(property.GetSize());
        value.bytes.data = raw;
    }
    else if (IsExactly<CmInt32Property>(type))
    {
        value.type = kvxrInt32;
        std::memcpy(&value.int32, raw, sizeof value.int32);
    }
    else if (IsExactly<CmInt64Property>(type))
    {
        value.type = kvxrInt64;
        std::memcpy(&value.int64, raw, sizeof value.int64);
    }
    else if (IsExactly<CmDoubleProperty>(type))
    {
        value.type = kvxrDouble;
        std::memcpy(&value.real, raw, sizeof value.real);
    }
    else if (IsExactly<CmBooleanProperty>(type))
    {
        value.type = kvxrBoolean;
        value.boolean = *raw != 0 ? 1 : 0;
    }
    else if (IsExactly<CmUTCTimeProperty>(type))
    {
        int64_t milliseconds;
        std::memcpy(&milliseconds, raw, sizeof milliseconds);
        FillTicks(milliseconds, value);
    }
    else
        return false;
    return true;
}

// Fills `value` from the property's kind; false for a kind the interface has no code for, and
// for a time the tick count cannot hold.
bool Describe(const ImProperty& property, kvxrPropertyValue_t& value)
{
    kvxrPropertyValue_t filled{};
    if (DescribeKnown(property, filled))
    {
        value = filled;
        return true;
    }
    if (const auto* boolean = dynamic_cast<const ImBooleanProperty*>(&property))
    {
        filled.type = kvxrBoolean;
        filled.boolean = boolean->GetValue() ? 1 : 0;
    }
    else if (const auto* int32 = dynamic_cast<const ImInt32Property*>(&property))
    {
        filled.type = kvxrInt32;
        filled.int32 = int32->GetValue();
    }
    else if (const auto* int64 = dynamic_cast<const ImInt64Property*>(&property))
    {
        filled.type = kvxrInt64;
        filled.int64 = int64->GetValue();
    }
    else if (const auto* real = dynamic_cast<const ImDoubleProperty*>(&property))
    {
        filled.type = kvxrDouble;
        filled.real = real->GetValue();
    }
    else if (const auto* time = dynamic_cast<const ImUTCTimeProperty*>(&property))
        FillTicks(time->GetValue(), filled);
    else if (const auto* bytes = dynamic_cast<const ImByteArrayProperty*>(&property))
    {
        filled.type = kvxrByteArray;
        filled.bytes.length = static_cast<uint32_t>(bytes->GetValue().size());
        filled.bytes.data = bytes->GetValue().data();
    }
    else if (const auto* text = dynamic_cast<const ImStringProperty*>(&property))
    {
        filled.type = kvxrString;
        filled.bytes.length = static_cast<uint32_t>(text->GetValueReference().size());
        filled.bytes.data = text->GetValueReference().c_str();
    }
    else
        return false;
    value = filled;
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
