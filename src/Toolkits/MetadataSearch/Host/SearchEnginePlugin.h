#pragma once

#include <cstddef>
#include <cstdint>

// The binary interface between the search server and a search-engine plug-in library. Only
// fixed-layout records of addresses and integers and extern "C" functions cross it: no class, no
// exception. Every function answers a one-byte boolean (non-zero: success) unless noted; boolean
// arguments are one byte, 0 or 1. The four plug-in tables belong to the plug-in and each of
// their functions gets the table's own address first; the host-service table's functions get
// the table's `context` instead; the callbacks of the host records get the record's address.
// Times of items are signed milliseconds since 1970-01-01 UTC; a UTC-time property value is the
// time stamp's tick count (100 ns since 1601-01-01 UTC). The offsets are those of the records as
// peers compiled them, so every one is checked below.
extern "C"
{
    typedef uint8_t kvxrBool_t;

    // A counted byte string. Texts the host hands out have a zero byte after `length` bytes.
    struct kvxrBuffer_t
    {
        uint32_t length;
        const char* data;
    };

    struct kvxrBufferArray_t
    {
        uint32_t count;
        const kvxrBuffer_t* items;
    };

    enum : uint32_t
    {
        kvxrBoolean = 0,
        kvxrInt32 = 1,
        kvxrInt64 = 2,
        kvxrDouble = 3,
        kvxrUTCTime = 4,
        kvxrByteArray = 5,
        kvxrString = 6,
    };

    // Byte arrays and strings.
    struct kvxrBytes_t
    {
        uint32_t length;
        const void* data;
    };

    struct kvxrPropertyValue_t
    {
        uint32_t type;
        union
        {
            kvxrBool_t boolean;
            int32_t int32;
            int64_t int64;
            double real;
            uint64_t ticks;
            kvxrBytes_t bytes;
        };
    };

    struct kvxrLibrary_t
    {
        void* context;
        kvxrBool_t (*GetXmlValue)(void* context, const kvxrBuffer_t* xml, const char* xpath, const char* defaultValue,
                                  kvxrBuffer_t* value);
        kvxrBool_t (*GetXmlValues)(void* context, const kvxrBuffer_t* xml, const char* const* xpaths,
                                   const char* const* defaultValues, kvxrBufferArray_t* values);
        kvxrBool_t (*GetXmlTable)(void* context, const kvxrBuffer_t* xml, const char* rowXpath,
                                  const char* const* columnXpaths, const char* const* defaultValues,
                                  kvxrBufferArray_t* cells);
        kvxrBool_t (*EncodeBase64)(void* context, const kvxrBuffer_t* bytes, kvxrBuffer_t* text);
        kvxrBool_t (*DecodeBase64)(void* context, const kvxrBuffer_t* text, kvxrBuffer_t* bytes);
        kvxrBool_t (*FormatRFC3339)(void* context, int64_t milliseconds, kvxrBuffer_t* text);
        kvxrBool_t (*ParseRFC3339)(void* context, const kvxrBuffer_t* text, int64_t* milliseconds);
    };

    // One item handed to an index object.
    struct kvxrIndexData_t
    {
        const void* context;
        int64_t beginTime;
        int64_t endTime;
        kvxrBool_t (*GetBody)(const kvxrIndexData_t* record, kvxrBuffer_t* body);
        kvxrBool_t (*GetProperty)(const kvxrIndexData_t* record, const kvxrBuffer_t* name, kvxrPropertyValue_t* value);
        int32_t (*GetNumberOfObjects)(const kvxrIndexData_t* record);
        kvxrBool_t (*GetObjectId)(const kvxrIndexData_t* record, int32_t index, kvxrBuffer_t* id);
        kvxrBool_t (*GetIndexedProperty)(const kvxrIndexData_t* record, const kvxrBuffer_t* name, int32_t index,
                                         kvxrPropertyValue_t* value);
    };

    // Where a query object describes the one result item of a GetData call.
    struct kvxrDataSink_t
    {
        void* context;
        kvxrBool_t (*SetData)(const kvxrDataSink_t* sink, int64_t beginTime, int64_t endTime, kvxrBool_t start,
                              kvxrBool_t stop, const kvxrBuffer_t* name, const kvxrBuffer_t* data);
        kvxrBool_t (*SetProperty)(const kvxrDataSink_t* sink, const kvxrBuffer_t* name,
                                  const kvxrPropertyValue_t* value);
    };

    // Where an assistant object writes its answer to one request.
    struct kvxrResponse_t
    {
        void* context;
        void* reserved;
        kvxrBool_t (*SetResponse)(const kvxrResponse_t* response, const kvxrBuffer_t* text);
    };

    struct kvxrIndex_t
    {
        void* context;
        void (*Release)(kvxrIndex_t* self);
        kvxrBool_t (*UpdateConfiguration)(kvxrIndex_t* self, const kvxrBuffer_t* name, const kvxrBuffer_t* value);
        kvxrBool_t (*Index)(kvxrIndex_t* self, const kvxrIndexData_t* item);
    };

    struct kvxrQuery_t
    {
        void* context;
        void (*Release)(kvxrQuery_t* self);
        kvxrBool_t (*UpdateConfiguration)(kvxrQuery_t* self, const kvxrBuffer_t* name, const kvxrBuffer_t* value);
        kvxrBool_t (*Start)(kvxrQuery_t* self, int64_t beginTime, int64_t endTime);
        kvxrBool_t (*Stop)(kvxrQuery_t* self);
        kvxrBool_t (*GetData)(kvxrQuery_t* self, const kvxrDataSink_t* sink);
    };

    struct kvxrAssistant_t
    {
        void* context;
        void (*Release)(kvxrAssistant_t* self);
        kvxrBool_t (*Erase)(kvxrAssistant_t* self, int64_t from, int64_t to);
        kvxrBool_t (*ProcessRequest)(kvxrAssistant_t* self, const kvxrBuffer_t* request,
                                     const kvxrResponse_t* response);
    };

    struct kvxrSearchEngine_t
    {
        void* context;
        void (*Release)(kvxrSearchEngine_t* self);
        // Only required to be set; the host never calls it.
        void (*Reserved)(kvxrSearchEngine_t* self);
        kvxrBool_t (*CreateIndex)(kvxrSearchEngine_t* self, const kvxrBuffer_t* deviceId, kvxrBool_t objectsTracked,
                                  const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                                  const kvxrLibrary_t* services, kvxrIndex_t* index);
        kvxrBool_t (*CreateQuery)(kvxrSearchEngine_t* self, const kvxrBuffer_t* deviceId, kvxrBool_t objectsTracked,
                                  const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                                  const kvxrLibrary_t* services, const kvxrBufferArray_t* requestedProperties,
                                  kvxrQuery_t* query);
        kvxrBool_t (*CreateAssistant)(kvxrSearchEngine_t* self, const kvxrBuffer_t* deviceId, kvxrBool_t objectsTracked,
                                      const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                                      const kvxrLibrary_t* services, kvxrAssistant_t* assistant);
    };

    // The one export of a plug-in library, under this undecorated name.
    typedef kvxrBool_t (*kvxrCreateSearchEngine_t)(const kvxrBuffer_t* configuration, const kvxrLibrary_t* services,
                                                   kvxrSearchEngine_t* engine);
}

#define QM_PLUGIN_LAYOUT(Record, Field, Offset) static_assert(offsetof(Record, Field) == (Offset), #Record "." #Field)
static_assert(sizeof(kvxrBool_t) == 1);
static_assert(sizeof(kvxrBuffer_t) == 16);
QM_PLUGIN_LAYOUT(kvxrBuffer_t, length, 0);
QM_PLUGIN_LAYOUT(kvxrBuffer_t, data, 8);
static_assert(sizeof(kvxrBufferArray_t) == 16);
QM_PLUGIN_LAYOUT(kvxrBufferArray_t, count, 0);
QM_PLUGIN_LAYOUT(kvxrBufferArray_t, items, 8);
static_assert(sizeof(kvxrPropertyValue_t) == 24);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, type, 0);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, boolean, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, int32, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, int64, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, real, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, ticks, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, bytes.length, 8);
QM_PLUGIN_LAYOUT(kvxrPropertyValue_t, bytes.data, 16);
static_assert(sizeof(kvxrLibrary_t) == 64);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, context, 0);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, GetXmlValue, 8);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, GetXmlValues, 16);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, GetXmlTable, 24);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, EncodeBase64, 32);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, DecodeBase64, 40);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, FormatRFC3339, 48);
QM_PLUGIN_LAYOUT(kvxrLibrary_t, ParseRFC3339, 56);
static_assert(sizeof(kvxrIndexData_t) == 64);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, context, 0);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, beginTime, 8);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, endTime, 16);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, GetBody, 24);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, GetProperty, 32);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, GetNumberOfObjects, 40);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, GetObjectId, 48);
QM_PLUGIN_LAYOUT(kvxrIndexData_t, GetIndexedProperty, 56);
static_assert(sizeof(kvxrDataSink_t) == 24);
QM_PLUGIN_LAYOUT(kvxrDataSink_t, context, 0);
QM_PLUGIN_LAYOUT(kvxrDataSink_t, SetData, 8);
QM_PLUGIN_LAYOUT(kvxrDataSink_t, SetProperty, 16);
static_assert(sizeof(kvxrResponse_t) == 24);
QM_PLUGIN_LAYOUT(kvxrResponse_t, context, 0);
QM_PLUGIN_LAYOUT(kvxrResponse_t, reserved, 8);
QM_PLUGIN_LAYOUT(kvxrResponse_t, SetResponse, 16);
static_assert(sizeof(kvxrIndex_t) == 32);
QM_PLUGIN_LAYOUT(kvxrIndex_t, Release, 8);
QM_PLUGIN_LAYOUT(kvxrIndex_t, UpdateConfiguration, 16);
QM_PLUGIN_LAYOUT(kvxrIndex_t, Index, 24);
static_assert(sizeof(kvxrQuery_t) == 48);
QM_PLUGIN_LAYOUT(kvxrQuery_t, Release, 8);
QM_PLUGIN_LAYOUT(kvxrQuery_t, UpdateConfiguration, 16);
QM_PLUGIN_LAYOUT(kvxrQuery_t, Start, 24);
QM_PLUGIN_LAYOUT(kvxrQuery_t, Stop, 32);
QM_PLUGIN_LAYOUT(kvxrQuery_t, GetData, 40);
static_assert(sizeof(kvxrAssistant_t) == 32);
QM_PLUGIN_LAYOUT(kvxrAssistant_t, Release, 8);
QM_PLUGIN_LAYOUT(kvxrAssistant_t, Erase, 16);
QM_PLUGIN_LAYOUT(kvxrAssistant_t, ProcessRequest, 24);
static_assert(sizeof(kvxrSearchEngine_t) == 48);
QM_PLUGIN_LAYOUT(kvxrSearchEngine_t, Release, 8);
QM_PLUGIN_LAYOUT(kvxrSearchEngine_t, Reserved, 16);
QM_PLUGIN_LAYOUT(kvxrSearchEngine_t, CreateIndex, 24);
QM_PLUGIN_LAYOUT(kvxrSearchEngine_t, CreateQuery, 32);
QM_PLUGIN_LAYOUT(kvxrSearchEngine_t, CreateAssistant, 40);
#undef QM_PLUGIN_LAYOUT
