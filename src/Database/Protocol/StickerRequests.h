#pragma once

#include "Database/Protocol/FixedPartRequest.h"

// Stickers of a table.
namespace NmDatabase
{
// A sticker to create (mode 1) or update (0): the table name, then the identifier.
class CmRequestOpenSticker : public CmFixedPartRequest
{
public:
    static constexpr size_t Begin = 0;
    static constexpr size_t End = 8;
    static constexpr size_t Mode = 16;
    CmRequestOpenSticker();
};

// A sticker by table name, then identifier.
class CmRequestDeleteSticker : public CmFixedPartRequest
{
public:
    CmRequestDeleteSticker();
};

// A sticker by table name, then identifier.
class CmRequestGetStickerSize : public CmFixedPartRequest
{
public:
    CmRequestGetStickerSize();
};
} // namespace NmDatabase
