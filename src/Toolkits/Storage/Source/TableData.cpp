#include "Toolkits/Storage/Source/TableData.h"

#include "Database/Client/ClientConnection.h"
#include "Database/Client/ConnectionAttributes.h"
#include "Database/Client/MergeTableReadCursorContext.h"
#include "Database/Records/Record.h"
#include "Database/Client/InProcessServer.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GUID/GUID.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/ProcessToolkitFactory.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/Source/QVTStorageServerToolkit.h"
#include "Toolkits/Storage/Source/StoragePropertyValues.h"

#include <functional>

namespace NmToolkit
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

// What the cursor reports for a neighbour that is not there.
const CmTimeStamp InvalidBegin(1);
const CmTimeStamp InvalidEnd(0);

// The column values the stand-in tables are made with: the media and both sequence columns,
// and the motion-level grid when the caller steps along it.
constexpr uint32_t StandInColumns = 7;
constexpr uint32_t StandInColumnsWithGrid = 15;
constexpr uint32_t ConfiguredBankValue = 2;
constexpr uint32_t TemporaryBankValue = 1;

// A neighbour's time, unless it is the one the cursor reports for no neighbour.
bool ReadTime(const CmTimeStamp& time, const CmTimeStamp& invalid, int64_t& milliseconds)
{
    // Begins are checked against 1 and ends against 0. On a match the caller's variable keeps its
    // old value.
    if (time == invalid)
        return false;
    milliseconds = time.GetMilliseconds();
    return true;
}

// Runs one teardown step and drops a CmError from it, so that a failed step in Close does not keep
// the later ones from running.
void Quietly(const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const NmError::CmError&)
    {
    }
}
} // namespace

CmTableData::CmTableData()
{
    m_positions.fill(NoPosition);
}

// Close comes first because it still talks to the server, which may live inside the nested toolkit
// deleted next. An exception leaving a destructor would end the process, hence the catch-all.
CmTableData::~CmTableData()
{
    try
    {
        Close();
        if (m_nestedToolkit != nullptr)
        {
            NmThread::CmCriticalSectionScope scope(ProcessToolkitFactoryLock(), true);
            ProcessToolkitFactory().DeleteToolkit(m_nestedToolkit);
        }
    }
    catch (...)
    {
    }
    m_ownServer.reset();
}

void CmTableData::Open(const SmStorageSourceConfiguration& configuration, const std::set<int>& properties)
{
    m_configuration = configuration;
    m_properties = properties;
    // The server is chosen once and kept through Close, so a later Open starts the same own server
    // again.
    if (m_server == nullptr)
        InitializeServer();
    if (m_ownServer)
        m_ownServer->Start();
    m_client.Open();
    m_connection = m_client.Connect(m_server->GetConnectionAttributes());
    AddBanks();

    std::vector<std::string> missing;
    for (const auto& name : m_configuration.m_tableNames)
        if (!m_connection->TableExists(name, true))
            missing.push_back(name);
    if (!missing.empty())
    {
        if (!m_configuration.m_includeArchives)
            throw NmError::CmError(QM_LOCATION, "Not all of the tables can be opened.");
        // The stand-ins go in front of the configured banks, so those are attached again after.
        for (const auto& bank : m_configuration.m_banks)
            m_connection->RemoveBank(bank.m_alternateId, false);
        CreateTemporaryBank(missing, m_configuration.m_navigationColumn == StorageColumnMotionLevelGrid);
        m_temporaryBankId = NmGUID::CmGUID::NewGuidString();
        m_connection->AddBank({m_temporaryBank.GetPath(), m_temporaryBankId, "", false, TemporaryBankValue});
        AddBanks();
    }
    RecreateCursor();
}

void CmTableData::InitializeServer()
{
    if (!m_configuration.m_nestedSource)
    {
        m_ownServer = std::make_unique<CmQVTStorageServerToolkit>();
        m_server = m_ownServer.get();
        return;
    }
    // Held to the end of the function, so it also covers DeleteToolkit on the failure path.
    NmThread::CmCriticalSectionScope scope(ProcessToolkitFactoryLock(), true);
    ImToolkit* toolkit = ProcessToolkitFactory().CreateToolkit(m_configuration.m_nestedToolkit);
    auto* composite = dynamic_cast<ImCompositeToolkit*>(toolkit);
    auto* server = composite != nullptr ? dynamic_cast<CmQVTStorageServerToolkit*>(composite->GetToolkit()) : nullptr;
    if (server == nullptr)
    {
        ProcessToolkitFactory().DeleteToolkit(toolkit);
        throw CmConfigurationError<0>();
    }
    // Set only after the casts have succeeded, so a failed attempt leaves m_server null and the
    // next Open tries again.
    m_nestedToolkit = toolkit;
    m_server = server;
}

void CmTableData::AddBanks()
{
    for (const auto& bank : m_configuration.m_banks)
    {
        // Checked bank by bank: those before a missing directory are already attached when this
        // throws, and Close detaches them.
        if (NmFile::CmDirectory(bank.m_path).GetStatus() == NmFile::DirectoryStatusNone)
            throw NmError::CmError(QM_LOCATION,
                                   "Specified database bank directory '" + bank.m_path + "' does not exist");
        m_connection->AddBank(
            {bank.m_path, bank.m_alternateId, bank.m_authorization.password, true, ConfiguredBankValue});
    }
}

void CmTableData::CreateTemporaryBank(const std::vector<std::string>& names, bool gridNavigation)
{
    // The GUID gives each reader its own directory. The member is set before any table is made, so
    // that Close can delete a half-filled bank.
    m_temporaryBank = NmFile::CmDirectory(NmFile::CmDirectory(NmFile::DirectoryConstantTemporary).GetPath(),
                                          NmGUID::CmGUID::NewGuidString());
    // The stand-ins are made by a server of their own, gone before the reading one sees them.
    NmDatabase::CmInProcessServer server;
    server.Start(false);
    NmDatabase::CmClient client;
    client.Open();
    NmDatabase::CmClientConnection* connection = client.Connect(server.GetConnectionAttributes());
    connection->AddBank({m_temporaryBank.GetPath(), "", "", false, TemporaryBankValue});
    for (const auto& name : names)
    {
        NmDatabase::CmClientTable* table = connection->CreateTable(
            name, m_temporaryBank, "", "", gridNavigation ? StandInColumnsWithGrid : StandInColumns, "");
        connection->CloseTable(table);
    }
    client.Disconnect(connection);
    client.Close();
    server.Stop();
}

std::vector<std::string> CmTableData::TableNames() const
{
    return {m_configuration.m_tableNames.begin(), m_configuration.m_tableNames.end()};
}

// Column ids come from the cursor, so a new cursor needs its columns mapped again. The settings
// are those given to Open, not those of a direct PrepareColumns call.
void CmTableData::RecreateCursor()
{
    m_cursor = m_connection->OpenTableReadCursor(TableNames(), m_configuration.m_includeArchives);
    PrepareColumns(m_configuration.m_navigationColumn, m_properties);
}

NmDatabase::NmInterface::ImDeletableTableReadCursor& CmTableData::Cursor()
{
    if (m_cursor == nullptr)
        throw NmError::CmError(QM_LOCATION, "The table read cursor could not be reopened.");
    return *m_cursor;
}

// Gives each column to be read one position, shared by m_columnIds, m_records and m_spareRecords.
// Media enters only as the navigation column. The navigation kind must be a valid index into
// StorageColumnIdentifiers.
void CmTableData::PrepareColumns(storage_column_t navigation, const std::set<int>& properties)
{
    const auto requested = [&properties](int number) { return properties.count(number) != 0; };
    std::map<storage_column_t, const char*> first;
    if (requested(StoragePropertySequenceNumber))
        first.emplace(StorageColumnRecordingSequence, StorageColumnIdentifiers[StorageColumnRecordingSequence]);
    if (requested(StoragePropertyHasMotion))
        first.emplace(StorageColumnMotionSequence, StorageColumnIdentifiers[StorageColumnMotionSequence]);
    first.emplace(navigation, StorageColumnIdentifiers[navigation]);
    std::map<storage_column_t, const char*> second;
    const std::pair<int, storage_column_t> secondKinds[] = {
        {StoragePropertyRecordedSignatures, StorageColumnRecordedSignatures},
        {StoragePropertyExportedSignatures, StorageColumnExportedSignatures},
        {StoragePropertyMotionLevelGrid, StorageColumnMotionLevelGrid},
        {StoragePropertyMotionSequence, StorageColumnMotionSequence},
        {StoragePropertyRecordingSequence, StorageColumnRecordingSequence},
    };
    for (const auto& [number, kind] : secondKinds)
        if (requested(number))
            second.emplace(kind, StorageColumnIdentifiers[kind]);

    // The raw pointers in m_records own their records, so these are taken back before assign
    // overwrites the list.
    DeleteRecords();
    m_positions.fill(NoPosition);
    m_columnIds.clear();
    const auto map = [this](storage_column_t kind, const char* identifier)
    {
        m_positions[kind] = m_columnIds.size();
        m_columnIds.push_back(Cursor().GetColumnId(identifier));
    };
    for (const auto& [kind, identifier] : first)
        map(kind, identifier);
    // A kind can be in both maps. With media navigation and both HasMotion and MotionSequence
    // requested, the motion sequence is in each, but this test maps it once, so two columns are
    // read.
    for (const auto& [kind, identifier] : second)
        if (Position(kind) == NoPosition)
            map(kind, identifier);
    // Looked up even when the column is not read, so that the cursor can still be moved along the
    // recording sequence.
    m_recordingSequenceColumnId = Cursor().GetColumnId(StorageColumnIdentifiers[StorageColumnRecordingSequence]);

    m_records.assign(m_columnIds.size(), {});
    // Cleared first, because resize alone would keep records read for the old columns.
    m_spareRecords.clear();
    m_spareRecords.resize(m_columnIds.size());
    m_previousMedia = CmTimeSlice();
    m_nextMedia = CmTimeSlice();
    const size_t media = Position(StorageColumnMedia);
    if (media != NoPosition)
    {
        // GetRecords hands these pointers to the cursor with the media request, and the four
        // neighbour getters read the slices. Without a media column the slices keep their default
        // value.
        m_records[media].m_previousSlice = &m_previousMedia;
        m_records[media].m_nextSlice = &m_nextMedia;
    }
}

// The time must be read before the old cursor is dropped. If opening the new one throws, m_cursor
// stays null and Cursor() reports it. Afterwards GetRecord gives null until GetRecords is called.
bool CmTableData::Refresh()
{
    const CmTimeStamp time = Cursor().GetCurrentTimeStamp();
    m_cursor.reset();
    RecreateCursor();
    return MoveTo(m_configuration.m_navigationColumn, time, ImPlaybackSourceToolkit::search_nearest);
}

// Works with nothing open and after an Open that failed halfway. The order matters: records and
// cursor go first, then banks, connection and client, and last the server they depend on.
void CmTableData::Close()
{
    DeleteRecords();
    m_spareRecords.clear();
    m_cursor.reset();
    if (m_connection != nullptr)
    {
        for (const auto& bank : m_configuration.m_banks)
            Quietly([&] { m_connection->RemoveBank(bank.m_alternateId, false); });
        if (!m_temporaryBank.GetPath().empty())
        {
            // The database keeps a bank's contents until a client's stickers say what is evidence,
            // which a reader never sets; the stand-ins are this reader's own, so it deletes them.
            Quietly([&] { m_connection->RemoveBank(m_temporaryBankId, false); });
            Quietly([&] { m_temporaryBank.Remove(true, 0); });
        }
    }
    m_temporaryBank = NmFile::CmDirectory();
    m_temporaryBankId.clear();
    if (m_connection != nullptr)
    {
        NmDatabase::CmClientConnection* connection = m_connection;
        // Cleared before the disconnect, so that a failure there cannot leave a stale pointer for
        // the next call.
        m_connection = nullptr;
        Quietly([&] { m_client.Disconnect(connection); });
    }
    Quietly([&] { m_client.Close(); });
    if (m_ownServer)
        Quietly([&] { m_ownServer->Stop(); });
}

uint32_t CmTableData::GetColumnId(storage_column_t kind)
{
    const size_t position = Position(kind);
    if (position != NoPosition)
        return m_columnIds[position];
    return kind == StorageColumnRecordingSequence ? m_recordingSequenceColumnId : UnmappedColumnId;
}

// The record stays owned by m_records: use the pointer only until the next GetRecords,
// DeleteRecords or column change.
const NmDatabase::CmRecord* CmTableData::GetRecord(storage_column_t kind)
{
    const size_t position = Position(kind);
    return position == NoPosition ? nullptr : m_records[position].m_record;
}

void CmTableData::GetRecords()
{
    // Only empty slots take a spare; a record still held is passed on as it is. The raw pointer
    // then owns the record until DeleteRecords takes it back.
    for (size_t position = 0; position < m_records.size() && position < m_spareRecords.size(); ++position)
        if (m_records[position].m_record == nullptr)
            m_records[position].m_record = m_spareRecords[position].release();
    Cursor().GetRecords(m_columnIds, m_records);
}

bool CmTableData::GetPrevBeginTime(int64_t& milliseconds)
{
    return ReadTime(m_previousMedia.GetBegin(), InvalidBegin, milliseconds);
}

bool CmTableData::GetPrevEndTime(int64_t& milliseconds)
{
    return ReadTime(m_previousMedia.GetEnd(), InvalidEnd, milliseconds);
}

bool CmTableData::GetNextBeginTime(int64_t& milliseconds)
{
    return ReadTime(m_nextMedia.GetBegin(), InvalidBegin, milliseconds);
}

bool CmTableData::GetNextEndTime(int64_t& milliseconds)
{
    return ReadTime(m_nextMedia.GetEnd(), InvalidEnd, milliseconds);
}

bool CmTableData::GetMetaData(storage_column_t kind, uint64_t& value)
{
    const NmDatabase::CmRecord* record = GetRecord(kind);
    if (record == nullptr)
        return false;
    value = record->GetMetaData();
    return true;
}

bool CmTableData::GetSignatures(storage_column_t kind, std::vector<uint8_t>& bytes)
{
    const NmDatabase::CmRecord* record = GetRecord(kind);
    if (record == nullptr)
        return false;
    // Copied because the record may be read into again at the next position. A record of size 0
    // gives true with empty bytes.
    bytes.assign(record->GetData(), record->GetData() + record->GetSize());
    return true;
}

bool CmTableData::GetExportDisallowed(bool& value)
{
    const NmDatabase::CmRecord* record = GetRecord(StorageColumnMedia);
    if (record == nullptr)
        return false;
    // Only the bit worth 2 counts: metadata 2, 3 or 6 gives true; 0, 1 or 4 gives false.
    value = (record->GetMetaData() & 2) != 0;
    return true;
}

bool CmTableData::GetMotionLevelGrid(std::vector<uint8_t>& bytes)
{
    return GetSignatures(StorageColumnMotionLevelGrid, bytes);
}

CmTimeSlice CmTableData::GetTimeSlice(uint32_t columnId)
{
    return Cursor().GetTimeSlice(columnId);
}

void CmTableData::GetTimeSlice(uint32_t columnId, CmTimeSlice& slice)
{
    slice = Cursor().GetTimeSlice(columnId);
}

bool CmTableData::HasIntersection(const CmTimeSlice& a, const CmTimeSlice& b)
{
    const auto within = [](const CmTimeStamp& time, const CmTimeSlice& slice)
    { return slice.GetBegin() <= time && time <= slice.GetEnd(); };
    // Both directions are needed: for 10-40 and 20-30 neither end of a lies in b, but b's begin,
    // 20, lies in a.
    return within(a.GetBegin(), b) || within(a.GetEnd(), b) || within(b.GetBegin(), a) || within(b.GetEnd(), a);
}

bool CmTableData::HasMotion(bool atCursor)
{
    const NmDatabase::CmRecord* media = GetRecord(StorageColumnMedia);
    if (media == nullptr)
        return false;
    // Asks the cursor for the slice, so no motion record has to be read. With no motion-sequence
    // column mapped, GetRecord gives null below and the answer is false.
    if (atCursor && GetColumnId(StorageColumnMotionSequence) != UnmappedColumnId)
        return HasIntersection(media->GetTimeSlice(), GetTimeSlice(GetColumnId(StorageColumnMotionSequence)));
    const NmDatabase::CmRecord* motion = GetRecord(StorageColumnMotionSequence);
    return motion != nullptr && HasIntersection(media->GetTimeSlice(), motion->GetTimeSlice());
}

// Empties the request slots but keeps their records as spares for GetRecords. A slot without a
// record also empties its spare, so a second call in a row frees the records.
void CmTableData::DeleteRecords()
{
    for (size_t position = 0; position < m_records.size(); ++position)
    {
        std::unique_ptr<NmDatabase::CmRecord> record(m_records[position].m_record);
        m_records[position].m_record = nullptr;
        if (position < m_spareRecords.size())
            m_spareRecords[position] = std::move(record);
    }
}

// Like the other moves, this changes only the cursor: GetRecord and the neighbour times answer
// from the last read until GetRecords runs again.
bool CmTableData::MoveFirst(storage_column_t kind)
{
    return Cursor().MoveFirst(GetColumnId(kind));
}

bool CmTableData::MoveNext(storage_column_t kind)
{
    return Cursor().MoveNext(GetColumnId(kind));
}

bool CmTableData::MovePrevious(storage_column_t kind)
{
    return Cursor().MovePrevious(GetColumnId(kind));
}

bool CmTableData::MoveLast(storage_column_t kind)
{
    return Cursor().MoveLast(GetColumnId(kind));
}

bool CmTableData::MoveTo(storage_column_t kind, const CmTimeStamp& time,
                         ImPlaybackSourceToolkit::search_criteria_t criteria)
{
    return Cursor().MoveTo(GetColumnId(kind), time, criteria);
}

NmTimeStamp::CmTimeStamp CmTableData::GetCurrentTimeStamp()
{
    return Cursor().GetCurrentTimeStamp();
}
} // namespace NmToolkit
