/*
 * Declares a request that owns a list of tables with their stickers, filled either by the
 * constructor or by receiving.
 */
#pragma once

#include "Database/Core/Sticker.h"
#include "Database/Protocol/Request.h"

#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
// One table's stickers as they travel together.
struct SmTableStickers
{
    std::string tableName;
    std::vector<SmSticker> stickers;
};

// 115: stickers grouped by table.
class CmRequestSetStickers : public CmRequest
{
public:
    // The bound is inclusive: the constructor accepts 65536 tables and refuses 65537.
    static constexpr uint32_t MaximumTables = 65536;
    static constexpr uint32_t MaximumStickers = 65536;

    CmRequestSetStickers();
    explicit CmRequestSetStickers(std::vector<SmTableStickers> tables);

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    // Returns a copy, so changing the result leaves the request as it was.
    std::vector<SmTableStickers> GetTables() const { return m_tables; }

private:
    std::vector<SmTableStickers> m_tables;
};
} // namespace NmDatabase
