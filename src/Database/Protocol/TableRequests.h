#pragma once

#include "Database/Protocol/FixedPartRequest.h"

// Tables: opening, dumps, meta data, archives and column time ranges.
namespace NmDatabase
{
// A table name, its bank directory and the creation settings.
class CmRequestOpenTable : public CmFixedPartRequest
{
public:
    static constexpr size_t CreateMode = 0;
    static constexpr size_t Number = 12;
    CmRequestOpenTable();
};

// A table handle to close.
class CmRequestCloseTable : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 0;
    CmRequestCloseTable();
};

// A table name to delete with a number.
class CmRequestDeleteTable : public CmFixedPartRequest
{
public:
    static constexpr size_t Number = 2;
    CmRequestDeleteTable();
};

// A dump of a table to read or, with the flag, to write.
class CmRequestOpenTableDump : public CmFixedPartRequest
{
public:
    static constexpr size_t Writer = 0;
    CmRequestOpenTableDump();
};

// A dump to close: the table name and a second text; kind 0 a reader.
class CmRequestCloseTableDump : public CmFixedPartRequest
{
public:
    static constexpr size_t DumpHandle = 0;
    static constexpr size_t Kind = 8;
    static constexpr size_t Flag = 14;
    CmRequestCloseTableDump();
};

// The meta data value under a key.
class CmRequestGetMetaDataOfTable : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 0;
    CmRequestGetMetaDataOfTable();
};

// A key, then its new value.
class CmRequestSetMetaDataOfTable : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 0;
    CmRequestSetMetaDataOfTable();
};

// A table name, a password and an algorithm name.
class CmRequestEncryptTable : public CmFixedPartRequest
{
public:
    static constexpr size_t Number = 0;
    CmRequestEncryptTable();
};

// Two table names.
class CmRequestMakeTableArchiveOfOtherTable : public CmFixedPartRequest
{
public:
    CmRequestMakeTableArchiveOfOtherTable();
};

// A table name to sign.
class CmRequestSignTable : public CmFixedPartRequest
{
public:
    static constexpr size_t Flag = 2;
    CmRequestSignTable();
};

// The time ranges of a column by name.
class CmRequestColumnTimeRanges : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 0;
    static constexpr size_t Flag = 6;
    explicit CmRequestColumnTimeRanges(uint16_t id);
};

// The time ranges of a column inside a slice.
class CmRequestColumnTimeRangesInTimeRange : public CmFixedPartRequest
{
public:
    static constexpr size_t Begin = 0;
    static constexpr size_t End = 8;
    static constexpr size_t TableHandle = 16;
    static constexpr size_t Flag = 22;
    CmRequestColumnTimeRangesInTimeRange();
};

// A table name.
class CmRequestCreateLocalArchiveOfTable : public CmFixedPartRequest
{
public:
    CmRequestCreateLocalArchiveOfTable();
};

// The type of a column by name.
class CmRequestGetColumnType : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 0;
    CmRequestGetColumnType();
};

// A table name.
class CmRequestGetConfigurationOfTable : public CmFixedPartRequest
{
public:
    CmRequestGetConfigurationOfTable();
};
} // namespace NmDatabase
