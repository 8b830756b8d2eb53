// Two cursors read one master table, each on its own thread, while a third thread adds an archive
// and deletes another. Run under the thread sanitizer; errors of a cursor that meets a deleted
// archive are allowed, races, lock inversions and crashes are not.
#include "Database/MasterTables/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace NmDatabase::NmMasterTest
{
namespace
{
TEST(ArchiveTableReadCursorThreadsTest, CursorsReadWhileArchivesComeAndGo)
{
    CmMasterFixture master;
    for (uint64_t k = 0; k < 6; ++k)
        master.AddArchive("archive" + std::to_string(k),
                          {{VideoName, {{k * 100, k * 100 + 40, 1}, {k * 100 + 40, k * 100 + 90, 2}}},
                           {RunName, {{k * 100, k * 100 + 100, 10 + k}}}});
    master.WriteLive(VideoName, {{600, 640, 1}});
    // The archive the third thread adds, written beforehand: a split of the live table, between
    // the archives and the live records.
    auto added = master.MakeTable("added");
    CmMasterFixture::Write(*added, VideoName, {{592, 596, 3}});

    auto first = master.OpenCursor();
    auto second = master.OpenCursor();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    const auto read = [&](const std::shared_ptr<CmArchiveTableReadCursor>& cursor)
    {
        const uint32_t video = cursor->GetColumnId(NmCommon::cistring_t(VideoName));
        const uint32_t run = cursor->GetColumnId(NmCommon::cistring_t(RunName));
        while (!stop)
        {
            try
            {
                for (bool more = cursor->MoveFirst(video); more && !stop; more = cursor->MoveNext(video))
                {
                    NmTimeStamp::CmTimeSlice previous;
                    std::vector<SmRecordRequest> requests(2);
                    requests[0].m_previousSlice = &previous;
                    cursor->GetRecords({video, run}, requests);
                    for (SmRecordRequest& request : requests)
                        delete request.m_record;
                    ++reads;
                }
                cursor->MoveLast(run);
                cursor->MovePrevious(run);
            }
            catch (const NmError::CmError&)
            {
            }
        }
    };
    std::thread one(read, first);
    std::thread two(read, second);
    std::thread changes(
        [&]
        {
            while (reads < 20)
                std::this_thread::yield();
            added->Open();
            master.archives.AddArchiveTable("camera", added);
            added->Close();
            master.DropTable("archive2");
            const int seen = reads;
            while (reads < seen + 20)
                std::this_thread::yield();
            stop = true;
        });
    changes.join();
    one.join();
    two.join();
    master.CloseCursor(first);
    master.CloseCursor(second);

    // Both cursors go on to see the new archive and pass over the deleted one.
    auto after = master.OpenCursor();
    const uint32_t video = after->GetColumnId(NmCommon::cistring_t(VideoName));
    std::vector<uint64_t> begins;
    for (bool more = after->MoveFirst(video); more; more = after->MoveNext(video))
        begins.push_back((after->GetCurrentTimeStamp().GetTicks() - T0) / Ms);
    EXPECT_EQ((std::vector<uint64_t>{0, 40, 100, 140, 300, 340, 400, 440, 500, 540, 592, 600}), begins);
    master.CloseCursor(after);
}
} // namespace
} // namespace NmDatabase::NmMasterTest
