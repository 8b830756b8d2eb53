/*
 * Gathers what a plug-in reports through its data sink and turns it into one result object.
 * MakeDataSink hands out the callbacks, SetData and SetProperty fill the pending record that the
 * sink's context points to, and TakeResult builds a CmSearchEngineData from it. SetData and
 * SetProperty may come in either order, but without a SetData there is no result.
 */
#include "Toolkits/MetadataSearch/Host/PendingSearchData.h"

#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/PluginGuard.h"

namespace NmToolkit
{
namespace
{
SmPendingSearchData& PendingOf(const kvxrDataSink_t* sink)
{
    return *static_cast<SmPendingSearchData*>(sink->context);
}

const uint8_t* BytesOf(const kvxrPropertyValue_t& value)
{
    return static_cast<const uint8_t*>(value.bytes.data);
}

// A property of the kind the type code names; null for a code the interface does not have.
std::unique_ptr<ImProperty> MakeProperty(const kvxrPropertyValue_t& value)
{
    switch (value.type)
    {
    // Any nonzero number counts as true.
    case kvxrBoolean: return std::make_unique<CmBooleanProperty>(value.boolean != 0);
    case kvxrInt32: return std::make_unique<CmInt32Property>(value.int32);
    case kvxrInt64: return std::make_unique<CmInt64Property>(value.int64);
    case kvxrDouble: return std::make_unique<CmDoubleProperty>(value.real);
    case kvxrUTCTime:
        // The plug-in speaks ticks since 1601; properties hold milliseconds since 1970.
        return std::make_unique<CmUTCTimeProperty>(NmTimeStamp::CmTimeStamp::FromTicks(value.ticks).GetMilliseconds());
    case kvxrByteArray:
        // With a length of zero the pointer is not looked at, so it may be null.
        return std::make_unique<CmByteArrayProperty>(
            value.bytes.length == 0 ? std::vector<uint8_t>()
                                    : std::vector<uint8_t>(BytesOf(value), BytesOf(value) + value.bytes.length));
    case kvxrString:
        return std::make_unique<CmStringProperty>(
            value.bytes.length == 0 ? std::string()
                                    : std::string(static_cast<const char*>(value.bytes.data), value.bytes.length));
    default: return nullptr;
    }
}

kvxrBool_t SetData(const kvxrDataSink_t* sink, int64_t beginTime, int64_t endTime, kvxrBool_t start, kvxrBool_t stop,
                   const kvxrBuffer_t* name, const kvxrBuffer_t* data)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   // A time the stamp cannot hold throws before anything changes.
                                   const NmTimeStamp::CmTimeStamp begin(beginTime);
                                   const NmTimeStamp::CmTimeStamp end(endTime);
                                   // The vector is made even when there are no bytes: its
                                   // presence, not its size, tells TakeResult that SetData was
                                   // called.
                                   auto bytes = std::make_unique<std::vector<uint8_t>>();
                                   if (data != nullptr && data->length != 0)
                                       bytes->assign(data->data, data->data + data->length);
                                   std::string text = name != nullptr ? TextOf(*name) : std::string();
                                   // The copies are made above, so a failed allocation leaves the
                                   // record as it was; a second SetData replaces what the first
                                   // one stored.
                                   SmPendingSearchData& pending = PendingOf(sink);
                                   pending.begin = begin;
                                   pending.end = end;
                                   pending.start = start != 0;
                                   pending.stop = stop != 0;
                                   pending.name = std::move(text);
                                   pending.data = std::move(bytes);
                                   return true;
                               });
}

kvxrBool_t SetProperty(const kvxrDataSink_t* sink, const kvxrBuffer_t* name, const kvxrPropertyValue_t* value)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (name == nullptr || value == nullptr)
                                       return false;
                                   std::unique_ptr<ImProperty> property = MakeProperty(*value);
                                   // An unknown type code is refused before the set is created or
                                   // changed.
                                   if (!property)
                                       return false;
                                   SmPendingSearchData& pending = PendingOf(sink);
                                   // Made on first use; when no property was set, TakeResult
                                   // passes on a null pointer instead of an empty set.
                                   if (!pending.properties)
                                       pending.properties = std::make_unique<CmPropertySet>();
                                   pending.properties->SetProperty(TextOf(*name), property.release());
                                   return true;
                               });
}
} // namespace

kvxrDataSink_t MakeDataSink(SmPendingSearchData& pending)
{
    // The sink holds just the address of the record, so the record must outlive it and must not
    // move while the plug-in may call.
    return kvxrDataSink_t{&pending, SetData, SetProperty};
}

CmSearchEngineData* TakeResult(SmPendingSearchData& pending)
{
    // Properties set without a SetData stay in the record and go out with a later result.
    if (!pending.data)
        return nullptr;
    // Both release calls leave null behind, so another TakeResult returns null until SetData runs
    // again, while the times and flags keep their last values. The caller owns the returned
    // object.
    return new CmSearchEngineData(pending.begin, pending.end, pending.name, pending.data.release(),
                                  pending.properties.release(), pending.start, pending.stop);
}
} // namespace NmToolkit
