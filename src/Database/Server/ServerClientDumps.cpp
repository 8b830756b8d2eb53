#include "Database/ClientErrors/ClientError.h"
#include "Database/Server/ServerClient.h"

#include "Primitives/Common/Location.h"

// Table dumps copy a table as chunks, named by table and the identifier their open returned;
// stickers are plain calls of the database.
namespace NmDatabase
{
namespace
{
std::string ClosingText(uint64_t dumpId)
{
    return "Closing dump (" + std::to_string(dumpId) + ") failed!\n\n";
}
} // namespace

uint64_t CmServerClient::OpenTableDumpReader(const std::string& tableName)
{
    return Run(
        QM_SERVER_OPERATION(OpenTableDumpReader), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const uint64_t dumpId = m_database.OpenTableDumpReader(tableName);
            AddDumpReader(tableName, dumpId);
            return dumpId;
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            PostServerFailure(5074, "Opening dump reader for table '" + tableName + "' failed!\n\n", error);
            CheckBanks();
        });
}

uint64_t CmServerClient::OpenTableDumpWriter(const std::string& tableName)
{
    return Run(
        QM_SERVER_OPERATION(OpenTableDumpWriter), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const uint64_t dumpId = m_database.OpenTableDumpWriter(tableName);
            // A writer already recorded for the name could be named by no one any more.
            const auto earlier = m_dumpWriters.find(tableName);
            if (earlier != m_dumpWriters.end())
            {
                const SmDumpEntry dropped = earlier->second;
                m_dumpWriters.erase(earlier);
                try
                {
                    m_database.DropTableDumpWriter(dropped.m_tableName, dropped.m_dumpId);
                }
                catch (const NmError::CmError&)
                {
                    // The new writer is open; the earlier one goes with the database's clean-up.
                }
            }
            AddDumpWriter(tableName, dumpId);
            return dumpId;
        },
        [&](const NmError::CmError& error, const std::string&)
        { PostServerFailure(5075, "Opening dump writer for table '" + tableName + "' failed!\n\n", error); });
}

void CmServerClient::CloseTableDumpReader(const std::string& tableName, uint64_t dumpId)
{
    Run(
        QM_SERVER_OPERATION(CloseTableDumpReader), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const auto dump = FindDumpReader(tableName, dumpId);
            m_database.CloseTableDumpReader(dump->second.m_tableName, dump->second.m_dumpId);
            m_dumpReaders.erase(dump);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            PostServerFailure(5076, ClosingText(dumpId), error);
            CheckBanks();
        });
}

void CmServerClient::CloseTableDumpWriter(const std::string& tableName, uint64_t dumpId, const std::string& sourceName,
                                          bool discard)
{
    Run(
        QM_SERVER_OPERATION(CloseTableDumpWriter), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const auto dump = FindDumpWriter(tableName, dumpId);
            m_database.CloseTableDumpWriter(dump->second.m_tableName, dump->second.m_dumpId, discard, sourceName);
            m_dumpWriters.erase(dump);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            PostServerFailure(5076, ClosingText(dumpId), error);
            CheckBanks();
        });
}

uint64_t CmServerClient::GetNumberOfChunksInTableDump(const std::string& tableName, uint64_t dumpId)
{
    return Run(
        QM_SERVER_OPERATION(GetNumberOfChunksInTableDump), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const auto dump = FindDumpReader(tableName, dumpId);
            return m_database.GetNumberOfChunksInTableDump(dump->second.m_tableName, dump->second.m_dumpId);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5077, "Getting number of chunks in table dump failed!\n\n", error);
            CheckBanks();
            throw CmClientTableDumpReaderError(location, "Error getting number of chunks in table dump!", 1, error);
        });
}

client_chunk_ptr_t CmServerClient::GetNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId)
{
    return Run(
        QM_SERVER_OPERATION(GetNextChunkOfTableDump), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const auto dump = FindDumpReader(tableName, dumpId);
            auto chunk = std::make_unique<CmChunk>();
            if (!m_database.GetNextChunkOfTableDump(dump->second.m_tableName, dump->second.m_dumpId, *chunk))
                chunk.reset();
            return chunk;
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5078, "Getting next chunk of table dump failed!\n\n", error);
            CheckBanks();
            throw CmClientTableDumpReaderError(location, "Error getting next chunk of table dump!", 2, error);
        });
}

void CmServerClient::PutNextChunkOfTableDump(const std::string& tableName, uint64_t dumpId, CmChunk& chunk)
{
    Run(
        QM_SERVER_OPERATION(PutNextChunkOfTableDump), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const auto dump = FindDumpWriter(tableName, dumpId);
            m_database.PutNextChunkOfTableDump(dump->second.m_tableName, dump->second.m_dumpId, chunk);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5079, "Putting next chunk of table dump failed!\n\n", error);
            CheckBanks();
            throw CmClientTableDumpWriterError(location, "Error putting next chunk of table dump!", 1, error);
        });
}

void CmServerClient::UpdateSticker(const std::string& tableName, const SmSticker& sticker)
{
    Run(
        QM_SERVER_OPERATION(UpdateSticker), SmFunctionContext::ForTable(tableName),
        [&] { m_database.UpdateSticker(tableName, sticker); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error updating sticker!", 30, error); });
}

void CmServerClient::CreateSticker(const std::string& tableName, const SmSticker& sticker)
{
    Run(
        QM_SERVER_OPERATION(CreateSticker), SmFunctionContext::ForTable(tableName),
        [&] { m_database.CreateSticker(tableName, sticker); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error creating sticker!", 30, error); });
}

void CmServerClient::DeleteSticker(const std::string& tableName, const std::string& stickerId)
{
    Run(
        QM_SERVER_OPERATION(DeleteSticker), SmFunctionContext::ForTable(tableName),
        [&] { m_database.DeleteSticker(tableName, stickerId); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error deleting sticker '" + stickerId + "'!", 32, error); });
}

void CmServerClient::SetStickers(const client_table_stickers_t& stickers)
{
    Run(
        QM_SERVER_OPERATION(SetStickers), SmFunctionContext{}, [&] { m_database.SetStickers(stickers); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error setting stickers!", 31, error); });
}

uint64_t CmServerClient::GetStickerSize(const std::string& tableName, const std::string& stickerId)
{
    return Run(
        QM_SERVER_OPERATION(GetStickerSize), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.GetStickerSize(tableName, stickerId); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error getting size of sticker '" + stickerId, 33, error); });
}
} // namespace NmDatabase
