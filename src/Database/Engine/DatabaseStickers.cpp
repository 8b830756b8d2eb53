#include "Database/Engine/Database.h"

#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/Sticker.h"

// The sticker requests pass to the master table manager, which applies them to the named table's
// archives; a failure is also posted, so that the event log shows it whoever asked.
namespace NmDatabase
{
namespace
{
// The call's answer; a failure is posted as the table's error event, then passed on.
template <class Call>
auto PostingFailure(ImEventSink& sink, const std::string& tableName, uint32_t eventId, const char* text, Call call)
    -> decltype(call())
{
    try
    {
        return call();
    }
    catch (const NmError::CmError& error)
    {
        CmEventQueue::PostTableErrorEvent(sink, tableName, eventId, text, error);
        throw;
    }
}
} // namespace

void CmDatabase::Public_SetStickers(const std::vector<table_stickers_t>& stickers)
{
    try
    {
        m_workers->m_masterTableManager->Public_SetStickers(stickers);
    }
    catch (const NmError::CmError& error)
    {
        CmEventQueue::PostErrorEvent(m_eventSink, 5115, "Setting stickers failed", error);
        throw;
    }
}

void CmDatabase::Public_CreateSticker(const std::string& tableName, const SmSticker& sticker)
{
    PostingFailure(m_eventSink, tableName, 5106, "Create sticker failed",
                   [&] { m_workers->m_masterTableManager->Public_CreateSticker(tableName, sticker); });
}

void CmDatabase::Public_UpdateSticker(const std::string& tableName, const SmSticker& sticker)
{
    PostingFailure(m_eventSink, tableName, 5109, "Update sticker failed",
                   [&] { m_workers->m_masterTableManager->Public_UpdateSticker(tableName, sticker); });
}

void CmDatabase::Public_DeleteSticker(const std::string& tableName, const std::string& stickerId)
{
    PostingFailure(m_eventSink, tableName, 5108, "Deleting sticker failed",
                   [&] { m_workers->m_masterTableManager->Public_DeleteSticker(tableName, stickerId); });
}

uint64_t CmDatabase::Public_GetStickerSize(const std::string& tableName, const std::string& stickerId)
{
    return PostingFailure(m_eventSink, tableName, 5122, "Getting sticker size failed",
                          [&] { return m_workers->m_masterTableManager->Public_GetStickerSize(tableName, stickerId); });
}
} // namespace NmDatabase
