#pragma once

#include "Database/Protocol/FixedPartRequest.h"

// Cursors: opening, closing and moving.
namespace NmDatabase
{
// A cursor on a table; the text travels unused.
class CmRequestOpenCursor : public CmFixedPartRequest
{
public:
    static constexpr size_t TableHandle = 8;
    static constexpr size_t AccessMode = 16;
    CmRequestOpenCursor();
};

// A cursor handle to close.
class CmRequestCloseCursor : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    CmRequestCloseCursor();
};

// Moves a cursor's column.
class CmRequestMoveFirst : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    static constexpr size_t ColumnId = 4;
    CmRequestMoveFirst();
};

// Moves a cursor's column.
class CmRequestMoveLast : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    static constexpr size_t ColumnId = 4;
    CmRequestMoveLast();
};

// Moves a cursor's column.
class CmRequestMovePrevious : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    static constexpr size_t ColumnId = 4;
    CmRequestMovePrevious();
};

// Moves a cursor's column.
class CmRequestMoveNext : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    static constexpr size_t ColumnId = 4;
    CmRequestMoveNext();
};

// Moves a cursor's column to a time.
class CmRequestMoveTo : public CmFixedPartRequest
{
public:
    static constexpr size_t Stamp = 0;
    static constexpr size_t CursorHandle = 8;
    static constexpr size_t ColumnId = 12;
    static constexpr size_t SeekMode = 16;
    CmRequestMoveTo();
};

// The next records of a read cursor, one per column identifier (net32 each).
class CmRequestGetRecords : public CmFixedPartRequest
{
public:
    static constexpr size_t CursorHandle = 0;
    CmRequestGetRecords();
};
} // namespace NmDatabase
