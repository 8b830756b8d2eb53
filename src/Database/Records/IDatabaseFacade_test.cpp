#include "Database/Records/IDatabaseFacade.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Records/DatabaseFacadeTestSupport.h"

#include "TestSupport/SlotOrder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NmDatabase;
using NmTestSupport::ExpectConsecutive;
using NmTestSupport::SlotOf;

namespace
{
// How far into the facade the base that declares an operation lies, read from the member
// pointer as the facade sees it.
template <class Member> ptrdiff_t BaseOffsetOf(Member member)
{
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    std::memcpy(&raw, &member, sizeof raw);
    return raw.adjustment;
}
} // namespace

// The server is built against the operations' order: 0 to 77, then the destructor.
TEST(DatabaseFacade, OperationsKeepTheirSlotOrder)
{
    const std::vector<ptrdiff_t> slots = NmDatabaseTest::DatabaseApiSlots<IDatabaseAPI>();
    ASSERT_EQ(78u, slots.size());
    EXPECT_EQ(0, slots.front());
    ExpectConsecutive("IDatabaseAPI", slots);
    EXPECT_TRUE(std::has_virtual_destructor_v<IDatabaseFacade>);
}

// The background threads are handed the facade as each of its five faces, which lie in this
// order, the API first; each face's operations keep their own order.
TEST(DatabaseFacade, BackgroundFacesFollowTheApiInOrder)
{
    using F = IDatabaseFacade;
    const std::vector<ptrdiff_t> offsets = {
        BaseOffsetOf(static_cast<void (F::*)(const std::string&)>(&F::ApplyCertificate)),
        BaseOffsetOf(static_cast<bool (F::*)()>(&F::DoPeriodicWork)),
        BaseOffsetOf(static_cast<void (F::*)()>(&F::RepairBlocking)),
        BaseOffsetOf(static_cast<NmTimeStamp::CmTimeSpan (F::*)()>(&F::RunScheduledArchiving)),
        BaseOffsetOf(static_cast<void (F::*)(const IDeleteTaskQueue::SmDeleteTaskData&)>(&F::DeleteTable)),
        BaseOffsetOf(
            static_cast<void (F::*)(const NmFile::CmDirectory&, const NmFile::CmDirectory&)>(&F::ArchivingBegun)),
    };
    EXPECT_EQ(0, offsets.front());
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "face " << i;

    EXPECT_EQ(0, SlotOf(&IPeriodicWork::DoPeriodicWork));
    ExpectConsecutive("IRepairExecution",
                      {SlotOf(&IRepairExecution::RepairBlocking), SlotOf(&IRepairExecution::CancelRepair)});
    EXPECT_EQ(0, SlotOf(&IRepairExecution::RepairBlocking));
    EXPECT_EQ(0, SlotOf(&IArchivingScheduling::RunScheduledArchiving));
    EXPECT_EQ(0, SlotOf(&IArchivingDeletion::DeleteTable));
    ExpectConsecutive("IArchivingExecution",
                      {SlotOf(&IArchivingExecution::ArchivingBegun), SlotOf(&IArchivingExecution::ArchivingCompleted),
                       SlotOf(&IArchivingExecution::ArchiveTable)});
    EXPECT_EQ(0, SlotOf(&IArchivingExecution::ArchivingBegun));
}

// The server finds no database to build until the engine installs its maker, and none again once
// it is taken away.
TEST(DatabaseFacade, MakerIsEmptyUntilInstalled)
{
    EXPECT_FALSE(CmDatabaseFacadeMaker::Get());
    {
        const CmDatabaseFacadeMakerScope scope([](DatabaseConfiguration, ImEventSink&, ImArchiveScheduleMonitor&,
                                                  ImArchiveTaskManager&, SmRepairInfo&, const std::function<bool()>&)
                                               { return std::unique_ptr<IDatabaseFacade>(); });
        EXPECT_TRUE(CmDatabaseFacadeMaker::Get());
    }
    EXPECT_FALSE(CmDatabaseFacadeMaker::Get());
}
