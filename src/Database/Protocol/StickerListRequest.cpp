/*
 * Carries stickers grouped by table as one request and keeps what is sent within the widths of the
 * length fields. The constructor checks sizes once, so sending can narrow them without checking
 * again. Sending and receiving walk the same nested layout, a count of tables, then for each table
 * its counts, name and stickers, and must be changed together. Receiving checks the announced
 * counts and the name length before acting on them.
 */
#include "Database/Protocol/StickerListRequest.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/FixedPartRequest.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <array>

namespace NmDatabase
{
CmRequestSetStickers::CmRequestSetStickers()
    : CmRequest(115)
{
}

CmRequestSetStickers::CmRequestSetStickers(std::vector<SmTableStickers> tables)
    : CmRequest(115)
    , m_tables(std::move(tables))
{
    // The 16-bit and 32-bit bounds keep the casts in SendRequest exact. An identifier of 65536
    // characters would otherwise be announced as 0. A single misfit refuses the whole request, and
    // no object comes into being.
    bool fits = m_tables.size() <= MaximumTables;
    for (const SmTableStickers& table : m_tables)
    {
        fits = fits && table.stickers.size() <= MaximumStickers && table.tableName.size() <= 0xFFFFFFFF;
        for (const SmSticker& sticker : table.stickers)
            fits = fits && sticker.m_id.size() <= 0xFFFF;
    }
    if (!fits)
        throw CmRequestError(QM_LOCATION, "The stickers do not fit the request!", CmRequestError::MalformedKind);
}

bool CmRequestSetStickers::SendRequest(ImBlockingOutputStream& output)
{
    // Stands outside the try, so a failure of the base part leaves without the sticker message
    // around it.
    CmRequest::SendRequest(output);
    try
    {
        std::array<uint8_t, 24> block{};
        StoreNet32(block.data(), static_cast<uint32_t>(m_tables.size()));
        // The count fills four bytes and the other four go out as zeros. One table named "T" with
        // one sticker "ab" takes 8 + (8 + 1) + (24 + 2) = 43 bytes after the base part.
        output.WriteBytes(block.data(), 8);
        for (const SmTableStickers& table : m_tables)
        {
            StoreNet32(block.data(), static_cast<uint32_t>(table.stickers.size()));
            StoreNet32(block.data() + 4, static_cast<uint32_t>(table.tableName.size()));
            output.WriteBytes(block.data(), 8);
            output.WriteRawString(table.tableName);
            for (const SmSticker& sticker : table.stickers)
            {
                // The block holds the begin at 0, the end at 8, the identifier's length at 16 and
                // zeros from 18 to 23.
                block.fill(0);
                StoreNet64(block.data(), TimeStampToWire(sticker.m_begin));
                StoreNet64(block.data() + 8, TimeStampToWire(sticker.m_end));
                StoreNet16(block.data() + 16, static_cast<uint16_t>(sticker.m_id.size()));
                output.WriteBytes(block.data(), block.size());
                output.WriteRawString(sticker.m_id);
            }
        }
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending set sticker request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestSetStickers::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        // Drops earlier content, so a reused request does not mix two messages. If a later read
        // throws, the tables completed until then stay in m_tables.
        m_tables.clear();
        std::array<uint8_t, 24> block{};
        input.ReadBytes(block.data(), 8);
        const uint32_t tables = LoadNet32(block.data());
        CheckRequestLimit(tables, MaximumTables, " sticker tables are allowed to be packed within a single request!");
        for (uint32_t t = 0; t < tables; ++t)
        {
            input.ReadBytes(block.data(), 8);
            const uint32_t stickers = LoadNet32(block.data());
            const uint32_t nameLength = LoadNet32(block.data() + 4);
            CheckRequestLimit(stickers, MaximumStickers, " stickers are allowed to be packed for a single table!");
            CheckRequestLimit(nameLength, MaximumWholeText, " characters are allowed in table names!");
            SmTableStickers table;
            input.ReadString(table.tableName, nameLength);
            for (uint32_t s = 0; s < stickers; ++s)
            {
                input.ReadBytes(block.data(), block.size());
                SmSticker sticker;
                sticker.m_begin = TimeStampFromWire(LoadNet64(block.data()));
                sticker.m_end = TimeStampFromWire(LoadNet64(block.data() + 8));
                input.ReadString(sticker.m_id, LoadNet16(block.data() + 16));
                table.stickers.push_back(std::move(sticker));
            }
            // Tables are kept in the order received, and a repeated name gives a second entry
            // instead of being merged.
            m_tables.push_back(std::move(table));
        }
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error receiving set sticker request!", CmRequestError::ReceiveKind, error);
    }
}
} // namespace NmDatabase
