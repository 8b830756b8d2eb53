/*
 * Plays recorded media, sequences or motion grids out of a table cursor, one item per GetData.
 * Connect turns property names into numbers, parses the configuration and opens the cursor; the
 * moves place it, and GetData reads the records there, collects the values, builds the item and
 * gives the records back. The motion check can shift the cursor in the middle of that, so
 * CheckMotion and AddSubRecordProperties share m_motionStep to agree on where it stands and which
 * of them returns it to the media record. Moves and GetData throw without a connection.
 */
#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"

#include "Database/Records/Record.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Framework/MediaData/RawDataFactory.h"
#include "Toolkits/Storage/Source/QVTStoragePropertySet.h"
#include "Toolkits/Storage/Source/TableData.h"

#include <utility>

namespace NmToolkit
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using Scope = NmThread::CmCriticalSectionScope;

// The order the values are asked for: the neighbours first, then what the motion check may
// move the cursor after.
constexpr int ValueOrder[] = {
    StoragePropertyPrevBeginTime,      StoragePropertyPrevEndTime,        StoragePropertyNextBeginTime,
    StoragePropertyNextEndTime,        StoragePropertySequenceNumber,     StoragePropertyHasMotion,
    StoragePropertyRecordedSignatures, StoragePropertyExportedSignatures, StoragePropertyExportDisallowed,
    StoragePropertyMotionSequence,     StoragePropertyRecordingSequence,
};

// Merged tables carry no common motion or signature chain.
constexpr int SingleTableProperties[] = {
    StoragePropertyMotionSequence,
    StoragePropertyHasMotion,
    StoragePropertyRecordedSignatures,
    StoragePropertyExportedSignatures,
};

// True for a slice of no length, such as 100 to 100, and also for one whose end lies before its
// begin.
bool IsEmpty(const CmTimeSlice& slice)
{
    return slice.GetBegin() >= slice.GetEnd();
}
} // namespace

CmQVTStorageSourceToolkit::CmQVTStorageSourceToolkit(std::string configuration)
    : m_text(std::move(configuration))
    , m_propertyNumbers{
          {NmPropertyName::NextBeginTime, StoragePropertyNextBeginTime},
          {NmPropertyName::NextEndTime, StoragePropertyNextEndTime},
          {NmPropertyName::PrevBeginTime, StoragePropertyPrevBeginTime},
          {NmPropertyName::PrevEndTime, StoragePropertyPrevEndTime},
          {NmPropertyName::SequenceNumber, StoragePropertySequenceNumber},
          {NmPropertyName::HasMotion, StoragePropertyHasMotion},
          {NmPropertyName::RecordedSignatures, StoragePropertyRecordedSignatures},
          {NmPropertyName::ExportedSignatures, StoragePropertyExportedSignatures},
          {NmPropertyName::ExportDisallowed, StoragePropertyExportDisallowed},
          {"Motion_Sequence", StoragePropertyMotionSequence},
          {"Recording_Sequence", StoragePropertyRecordingSequence},
      }
    , m_tableData(std::make_shared<CmTableData>())
{
}

CmQVTStorageSourceToolkit::~CmQVTStorageSourceToolkit()
{
    // Waits for a call still running in another thread before the cursor is closed under it.
    Scope scope(m_lock, true);
    if (m_connected)
    {
        m_tableData->Close();
        m_configuration.Reset();
    }
}

void CmQVTStorageSourceToolkit::Connect(const property_names_t& requested, property_names_t& supported,
                                        int64_t /*timeout*/)
{
    Scope scope(m_lock, true);
    if (m_connected)
        return;
    // The output is emptied before the request is read, so a caller must not pass one filled set
    // as both arguments: its names would be lost here.
    supported.clear();
    m_requested.clear();
    for (const auto& name : requested)
    {
        const auto found = m_propertyNumbers.find(name);
        // An unknown name is no error; the caller learns of it by its absence from the supported
        // set.
        if (found == m_propertyNumbers.end())
            continue;
        m_requested.insert(found->second);
        supported.insert(name);
    }
    m_configuration.Reset();
    // Throws on faulty text. By then the supported set is already filled, while m_connected is
    // still false.
    LoadStorageSourceConfiguration(m_text, m_configuration);
    // With two tables, a request for HasMotion and SequenceNumber keeps only SequenceNumber. The
    // number is dropped from m_requested and its name, found by searching the map by value, from
    // the supported set, so that both keep saying the same.
    if (m_configuration.m_tableNames.size() > 1)
        for (const int number : SingleTableProperties)
            if (m_requested.erase(number) != 0)
                for (const auto& [name, value] : m_propertyNumbers)
                    if (value == number)
                        supported.erase(name);
    // Reset first, or a property asked for in an earlier connection would still count as
    // requested.
    m_requestedFlags = {};
    for (const int number : m_requested)
        m_requestedFlags[number] = true;
    m_valueOrder.clear();
    for (const int number : ValueOrder)
        if (IsRequested(number))
            m_valueOrder.push_back(number);
    try
    {
        m_tableData->Open(m_configuration, m_requested);
    }
    catch (...)
    {
        // Otherwise its own server stays started and every later Connect is refused.
        m_tableData->Close();
        throw;
    }
    // Set last, so that an exception from any step above leaves the next Connect free to try
    // again.
    m_connected = true;
}

void CmQVTStorageSourceToolkit::Connect(int64_t timeout)
{
    // One empty set serves as both arguments: nothing is requested, so nothing can be reported as
    // supported.
    property_names_t none;
    Connect(none, none, timeout);
}

void CmQVTStorageSourceToolkit::Disconnect()
{
    Scope scope(m_lock, true);
    if (!m_connected)
        return;
    m_tableData->Close();
    m_configuration.Reset();
    m_connected = false;
}

// The common frame of every move: it takes the lock, checks the connection, runs the move on the
// table and turns its bool into a status. The moves read the navigation column inside their
// lambdas and so under this lock, where Connect and Disconnect cannot change it. A database error
// becomes a stream error; unlike in GetData, the cursor is not refreshed.
template <class Move> ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::Step(Move move)
{
    Scope scope(m_lock, true);
    if (!m_connected)
        throw CmNotConnectedError<1>();
    try
    {
        return move(*m_tableData) ? move_status_ok : move_status_no_data;
    }
    catch (const NmError::CmError&)
    {
        throw CmStreamError<1>();
    }
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MoveFirst()
{
    return Step([this](ImTableData& table) { return table.MoveFirst(m_configuration.m_navigationColumn); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MoveLast()
{
    return Step([this](ImTableData& table) { return table.MoveLast(m_configuration.m_navigationColumn); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MoveNext()
{
    return Step([this](ImTableData& table) { return table.MoveNext(m_configuration.m_navigationColumn); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MovePrevious()
{
    return Step([this](ImTableData& table) { return table.MovePrevious(m_configuration.m_navigationColumn); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MoveNextSequence()
{
    return Step([](ImTableData& table) { return table.MoveNext(StorageColumnRecordingSequence); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MovePreviousSequence()
{
    return Step([](ImTableData& table) { return table.MovePrevious(StorageColumnRecordingSequence); });
}

ImPlaybackSourceToolkit::move_status_t CmQVTStorageSourceToolkit::MoveTo(int64_t time, search_criteria_t criteria)
{
    return Step([this, time, criteria](ImTableData& table)
                { return table.MoveTo(m_configuration.m_navigationColumn, NmTimeStamp::CmTimeStamp(time), criteria); });
}

ImPlaybackSourceToolkit::get_data_status_t CmQVTStorageSourceToolkit::GetData(ImData*& data)
{
    Scope scope(m_lock, true);
    if (!m_connected)
        throw CmNotConnectedError<1>();
    try
    {
        // The records fetched here are given back by DeleteRecords on success and in both handlers
        // below. The item has to be finished before that, as it is built from the record's memory.
        m_tableData->GetRecords();
        const NmDatabase::CmRecord* record = m_tableData->GetRecord(m_configuration.m_navigationColumn);
        // Has to be settled before the property values are made, because CheckMotion reads the
        // deferred flag. It is set only for a media record with sub-records, the one case in which
        // AddSubRecordProperties runs later and can take the cursor back.
        m_motionStep = {};
        m_motionStep.deferred = m_configuration.m_navigationColumn == StorageColumnMedia && record != nullptr &&
                                record->GetNumberOfSubRecords() > 0;
        SmStoragePropertyValues values = CreatePropertyValues();
        // Caught by the last handler below, which refreshes the cursor and reports a stream error.
        if (record == nullptr)
            throw NmError::CmError(QM_LOCATION, "No Record Data");
        ImData* made = nullptr;
        switch (m_configuration.m_navigationColumn)
        {
        case StorageColumnMedia: made = CreateMediaItem(*record, std::move(values)); break;
        case StorageColumnRecordingSequence:
        case StorageColumnMotionSequence:
            // Such an item describes a span and carries no recorded bytes: it gets the record's
            // times and the column's time slice.
            made = CmRawDataFactory().CreateSequenceInfoData(
                record->GetBeginTime(), record->GetEndTime(),
                m_tableData->GetTimeSlice(m_tableData->GetColumnId(m_configuration.m_navigationColumn)), nullptr);
            break;
        case StorageColumnMotionLevelGrid: made = CreateGridItem(*record); break;
        default: break;
        }
        m_tableData->DeleteRecords();
        // Reached with nothing made when the navigation column is none of those in the switch.
        if (made == nullptr)
            return get_data_status_no_data;
        // Written only on success; on every other way out the caller's pointer keeps its value.
        data = made;
        return get_data_status_ok;
    }
    catch (const ImToolkitError&)
    {
        // An error that already is a toolkit error keeps its type and text, and the cursor is not
        // refreshed for it. This handler has to stand before the more general one.
        m_tableData->DeleteRecords();
        throw;
    }
    catch (const NmError::CmError& error)
    {
        m_tableData->DeleteRecords();
        // A cursor that fails again on reopening is reported by the next call; this one reports
        // the fault that was met.
        try
        {
            m_tableData->Refresh();
        }
        catch (const NmError::CmError&)
        {
        }
        throw CmStreamError<0>(QM_LOCATION + ": " + error.GetDescription());
    }
}

// Reads the requested values at the cursor, in the order fixed at Connect. A value the table
// cannot give is no error: its present flag stays false and the rest are still read.
SmStoragePropertyValues CmQVTStorageSourceToolkit::CreatePropertyValues()
{
    SmStoragePropertyValues values;
    ImTableData& table = *m_tableData;
    for (const int number : m_valueOrder)
    {
        // A reference into the result, so each case below records directly whether its value was
        // found.
        bool& present = values.m_present[number];
        uint64_t meta = 0;
        switch (number)
        {
        case StoragePropertyPrevBeginTime: present = table.GetPrevBeginTime(values.m_prevBeginTime); break;
        case StoragePropertyPrevEndTime: present = table.GetPrevEndTime(values.m_prevEndTime); break;
        case StoragePropertyNextBeginTime: present = table.GetNextBeginTime(values.m_nextBeginTime); break;
        case StoragePropertyNextEndTime: present = table.GetNextEndTime(values.m_nextEndTime); break;
        case StoragePropertySequenceNumber:
            present = table.GetMetaData(StorageColumnRecordingSequence, meta);
            values.m_sequenceNumber = static_cast<int64_t>(meta);
            break;
        case StoragePropertyHasMotion:
            // Present even when the answer is no, so that a reader can tell an item without motion
            // from one for which motion was never asked.
            present = true;
            values.m_hasMotion = CheckMotion();
            break;
        case StoragePropertyRecordedSignatures:
            present = table.GetSignatures(StorageColumnRecordedSignatures, values.m_recordedSignatures);
            break;
        case StoragePropertyExportedSignatures:
            present = table.GetSignatures(StorageColumnExportedSignatures, values.m_exportedSignatures);
            break;
        case StoragePropertyExportDisallowed: present = table.GetExportDisallowed(values.m_exportDisallowed); break;
        // Reached by the motion and recording sequence properties, which are marked present
        // without a value being read.
        default: present = true; break;
        }
    }
    return values;
}

// Without a motion record at the cursor the next one is looked at, and the cursor is taken back
// to the media record, which every other column is read against.
bool CmQVTStorageSourceToolkit::CheckMotion()
{
    ImTableData& table = *m_tableData;
    try
    {
        if (table.GetRecord(StorageColumnMotionSequence) != nullptr)
            return table.HasMotion(false);
        // Noted before the step, so that a step finding no further motion record counts as well.
        // AddSubRecordProperties then takes the slice left at its default as the end of the motion
        // and does not step a second time.
        m_motionStep.taken = m_motionStep.deferred;
        if (!table.MoveNext(StorageColumnMotionSequence))
            return false;
        if (m_motionStep.deferred)
        {
            // The item's media record is at hand: the sub-records' check needs it.
            m_motionStep.moved = true;
            // Kept because AddSubRecordProperties starts from this slice when the table shows no
            // motion record at the cursor.
            m_motionStep.slice = table.GetTimeSlice(table.GetColumnId(StorageColumnMotionSequence));
            return table.HasIntersection(table.GetRecord(StorageColumnMedia)->GetTimeSlice(), m_motionStep.slice);
        }
        // Asked before the cursor goes back, while it still stands on the motion record just
        // reached.
        const bool motion = table.HasMotion(true);
        const NmDatabase::CmRecord* media = table.GetRecord(StorageColumnMedia);
        if (media == nullptr)
            throw CmStreamError<1>("Media column synchronization lost");
        // Returns to the begin of the media record, so that the values read after this one belong
        // to the same item.
        table.MoveTo(StorageColumnMedia, media->GetBeginTime(), search_nearest);
        return motion;
    }
    catch (const NmError::CmError&)
    {
        throw CmStreamError<1>();
    }
}

// Works out motion for each sub-record by walking motion records and sub-records side by side,
// then gives all of them the record's sequence number. It runs after CheckMotion, whose step it
// continues, and leaves the cursor at the media record's begin.
void CmQVTStorageSourceToolkit::AddSubRecordProperties(const NmDatabase::CmRecord& record)
{
    ImTableData& table = *m_tableData;
    const NmDatabase::CmRecord* media = table.GetRecord(StorageColumnMedia);
    if (media == nullptr)
        throw CmStreamError<1>("Media column not synchronized");
    // Entry n belongs to sub-record n, the same order in which CreateMediaItem lists the buffers.
    std::vector<SmStoragePropertyValues> values(record.GetSubRecords().size());
    bool applied = false;
    if (IsRequested(StoragePropertyHasMotion))
    {
        applied = true;
        // Every packet gets an answer, including those that no motion record touches.
        for (auto& value : values)
            value.m_present[StoragePropertyHasMotion] = true;
        const CmTimeSlice whole = media->GetTimeSlice();
        // Starts from what CheckMotion did: if it left the cursor on a motion record, the cursor
        // must go back even when the loop below takes no step.
        bool moved = m_motionStep.moved;
        const auto nextMotion = [&table, &moved]
        {
            if (!table.MoveNext(StorageColumnMotionSequence))
                return CmTimeSlice();
            moved = true;
            return table.GetTimeSlice(table.GetColumnId(StorageColumnMotionSequence));
        };
        const NmDatabase::CmRecord* motion = table.GetRecord(StorageColumnMotionSequence);
        // The first slice comes from the motion record at the cursor, else from the step
        // CheckMotion already took, else from a new step. Stepping again after CheckMotion would
        // skip a motion record.
        CmTimeSlice slice = motion != nullptr    ? motion->GetTimeSlice()
                            : m_motionStep.taken ? m_motionStep.slice
                                                 : nextMotion();
        // nextMotion answers a default slice when no record follows; the loop relies on that slice
        // having its begin after its end. A motion record of zero length still passes.
        while (slice.GetBegin() <= slice.GetEnd())
        {
            // Motion beginning at or after the record's end is past it: for a record from 100 to
            // 200, motion at 200 stops the walk. A record from 100 to 100 has no length, so motion
            // beginning at 100 is still checked against it.
            if (slice.GetBegin() >= whole.GetEnd() && !(IsEmpty(whole) && slice.GetBegin() <= whole.GetEnd()))
                break;
            size_t index = 0;
            for (const auto& sub : record.GetSubRecords())
            {
                const CmTimeSlice part = sub.GetTimeSlice();
                // Relies on the sub-records being in time order: the first one too late for this
                // motion ends the search. With motion from 100 to 150, a part from 150 to 180
                // stops it, while an empty part at 150 goes on to the intersection check.
                if (!(part.GetBegin() < slice.GetEnd() || (IsEmpty(part) && part.GetBegin() <= slice.GetEnd())))
                    break;
                // A flag is set but never cleared, so meeting one of several motion records is
                // enough.
                if (table.HasIntersection(part, slice))
                    values[index].m_hasMotion = true;
                ++index;
            }
            slice = nextMotion();
        }
        // A failed step keeps the cursor's time: unmoved and at the record's begin, it is there.
        if (moved || table.GetCurrentTimeStamp() != media->GetBeginTime())
            table.MoveTo(StorageColumnMedia, media->GetBeginTime(), search_nearest);
    }
    uint64_t sequence = 0;
    // The number belongs to the whole record, so each packet gets the same one. If the table has
    // none, the packets are left without it.
    if (IsRequested(StoragePropertySequenceNumber) && table.GetMetaData(StorageColumnRecordingSequence, sequence))
    {
        applied = true;
        for (auto& value : values)
        {
            value.m_sequenceNumber = static_cast<int64_t>(sequence);
            value.m_present[StoragePropertySequenceNumber] = true;
        }
    }
    // The packet set list then stays empty, as CreateMediaItem left it, instead of holding sets
    // without values.
    if (!applied)
        return;
    m_packetSets.reserve(values.size());
    for (auto& value : values)
        m_packetSets.push_back(CmMediaDataFactory::property_set_ptr_t::Make<CmQVTStoragePropertySet>(std::move(value)));
}

// Builds one media item from a record: a plain record becomes a single packet, a record with
// sub-records one packet for each. Values of a single packet go into the packet sets, and the full
// set of values goes to the item; the values are used up by the call.
ImData* CmQVTStorageSourceToolkit::CreateMediaItem(const NmDatabase::CmRecord& record, SmStoragePropertyValues&& values)
{
    using set_ptr_t = CmMediaDataFactory::property_set_ptr_t;
    // Entries of the previous item point into records GetData has since given back. Packet sets
    // may also be left over from an item that failed halfway.
    m_buffers.clear();
    m_packetSets.clear();
    NmTimeStamp::CmTimeStamp time = record.GetBeginTime();
    // The factory copies the bytes; it never writes through these pointers.
    const auto buffer = [](const NmDatabase::CmRecord& part)
    { return CmMediaDataFactory::buffer_t(const_cast<uint8_t*>(part.GetData()), part.GetSize()); };
    if (record.GetNumberOfSubRecords() == 0)
    {
        m_buffers.push_back(buffer(record));
        // A set without a value answers as no set does: none is made.
        if (values.m_present[StoragePropertySequenceNumber] || values.m_present[StoragePropertyHasMotion])
        {
            // Only sequence number and motion are copied to the packet; neighbour times,
            // signatures and the export flag stay with the item's own set.
            SmStoragePropertyValues packet;
            for (const int number : {StoragePropertySequenceNumber, StoragePropertyHasMotion})
                packet.m_present[number] = values.m_present[number];
            packet.m_sequenceNumber = values.m_sequenceNumber;
            packet.m_hasMotion = values.m_hasMotion;
            m_packetSets.push_back(set_ptr_t::Make<CmQVTStoragePropertySet>(std::move(packet)));
        }
    }
    else
    {
        for (const auto& sub : record.GetSubRecords())
            m_buffers.push_back(buffer(sub));
        // The item's time is that of its first packet, which need not equal the begin of the
        // enclosing record.
        time = record.GetSubRecords().front().GetBeginTime();
        AddSubRecordProperties(record);
    }
    const bool named =
        values.m_present[StoragePropertyRecordedSignatures] || values.m_present[StoragePropertyExportedSignatures];
    // The factory outlives the item and keeps its setting, so it is told only when an item with
    // signatures follows one without, or the reverse. The flag changes after the call: if that
    // throws, the next item tries again.
    if (named != m_unsplitBlockNamed)
    {
        m_factory.SetUnsplitBlockPropertyName(named ? NmPropertyName::OrigNonConvDataForSigning : "");
        m_unsplitBlockNamed = named;
    }
    // The item's set shares the allocation of the item's packet where the factory offers it.
    const CmMediaDataFactory::set_maker_t makeSet = [&values](const CmMediaDataFactory::packet_ptr_t& packet)
    { return set_ptr_t::MakeBeside<CmQVTStoragePropertySet>(packet, std::move(values)); };
    // The set maker holds a reference to the values and moves them out, so it may run only during
    // this call and only once. Everything read from the values has to be read above.
    return m_factory.CreateMediaData(m_buffers, time, true, m_packetSets, set_ptr_t::RoomFor<CmQVTStoragePropertySet>(),
                                     makeSet);
}

// Makes a motion grid item from the record's bytes and times and hands it over as a raw pointer,
// which the caller then owns.
ImData* CmQVTStorageSourceToolkit::CreateGridItem(const NmDatabase::CmRecord& record)
{
    try
    {
        // Held by a smart pointer until the decoding has succeeded, so that a throw from GetCells
        // frees the grid.
        std::unique_ptr<ImMotionLevelGridData> grid(CmRawDataFactory().CreateMotionLevelGridData(
            record.GetData(), record.GetSize(), record.GetBeginTime(), record.GetEndTime(), nullptr));
        // Decoded here, so that a broken grid is this call's fault and not the reader's.
        grid->GetCells();
        return grid.release();
    }
    catch (const NmError::CmError& error)
    {
        // Bytes that cannot be decoded are reported as an integrity error, apart from the stream
        // errors of a failing database.
        throw CmToolkitIntegrityError<0>(error.GetMessage());
    }
}
} // namespace NmToolkit
