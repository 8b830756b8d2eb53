#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Storage/Source/StoragePropertyValues.h"
#include "Toolkits/Storage/Source/StorageSourceConfiguration.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
class CmRecord;
}

namespace NmToolkit
{
class ImTableData;

// "source"/"qvts": plays back one table of the media database, or several merged into one time
// line, one record of the navigation column per item, each with the per-item properties asked
// for at Connect. A playback source only, without a thread of its own: every operation but
// Break holds the toolkit's lock, so any thread may call it.
class CmQVTStorageSourceToolkit final : public ImPlaybackSourceToolkit
{
public:
    // Keeps the text; it is parsed at every Connect, where its faults surface.
    explicit CmQVTStorageSourceToolkit(std::string configuration);
    ~CmQVTStorageSourceToolkit() override;
    CmQVTStorageSourceToolkit(const CmQVTStorageSourceToolkit&) = delete;
    CmQVTStorageSourceToolkit& operator=(const CmQVTStorageSourceToolkit&) = delete;

    void Break() override {}
    // Does nothing while connected. A failure leaves the toolkit not connected with nothing of
    // the attempt kept open, so that the next Connect starts clean.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t&) override {}
    void UpdateConfiguration(const std::string&, const std::string&) override {}

    void UpdatePlaybackStreamSelection(stream_selection_t) override {}
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    // Along the recording-sequence column, whatever the navigation column is.
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    // A database fault, or no record at the cursor, is CmStreamError<0>; the cursor is then
    // reopened at its time and the toolkit stays connected.
    get_data_status_t GetData(ImData*& data) override;

private:
    template <class Move> move_status_t Step(Move move);
    SmStoragePropertyValues CreatePropertyValues();
    bool CheckMotion();
    // Into m_packetSets, one for each sub-record, unless no per-packet value is requested.
    void AddSubRecordProperties(const NmDatabase::CmRecord& record);
    ImData* CreateMediaItem(const NmDatabase::CmRecord& record, SmStoragePropertyValues&& values);
    ImData* CreateGridItem(const NmDatabase::CmRecord& record);
    bool IsRequested(int number) const { return m_requestedFlags[number]; }

    // The motion check of an item whose sub-records are checked next leaves the cursor on the
    // motion record it stepped to, where the sub-records' check goes on, instead of stepping
    // there twice; the sub-records' check takes the cursor back to the media record.
    struct SmMotionStep
    {
        bool deferred = false;
        bool taken = false;
        bool moved = false;
        NmTimeStamp::CmTimeSlice slice;
    };

    const std::string m_text;
    NmThread::CmCriticalSection m_lock;
    bool m_connected = false;
    std::map<std::string, int> m_propertyNumbers;
    std::set<int> m_requested;
    // The same as m_requested, asked once for every value of every item.
    std::array<bool, StoragePropertyCount> m_requestedFlags{};
    // The requested values in the order they are read, so that an item asks for no other.
    std::vector<int> m_valueOrder;
    SmStorageSourceConfiguration m_configuration;
    std::shared_ptr<ImTableData> m_tableData;
    SmMotionStep m_motionStep;
    // An item's buffers and packet sets, kept so that their lists are not made for every item;
    // the factory takes the sets and nulls their entries.
    CmMediaDataFactory::buffer_list_t m_buffers;
    std::vector<CmMediaDataFactory::property_set_ptr_t> m_packetSets;
    // The one factory of every media item, used under the lock; its unsplit-block name is set
    // only where an item's signatures change it.
    CmMediaDataFactory m_factory;
    bool m_unsplitBlockNamed = false;
};
} // namespace NmToolkit
