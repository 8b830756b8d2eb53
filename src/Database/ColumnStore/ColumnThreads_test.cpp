// One writer, four readers and a failing block write on one column at once: the fatal error
// latches for every cursor, HandleFatalError clears it under their feet, and afterwards every
// acknowledged record reads back.
#include "Database/ColumnStore/TableColumnTestSupport.h"

#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 11'000'000'000;
constexpr uint64_t Records = 600;

TEST(ColumnThreads, ReadersAndAWriterLiveThroughAHandledFatalError)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* writer = column.OpenWriteCursor();
    std::atomic<uint64_t> added{0};
    std::atomic<uint64_t> acknowledged{0};
    std::atomic<bool> injected{false};
    std::atomic<bool> handled{false};
    std::atomic<uint64_t> refusals{0};

    std::thread writing(
        [&]
        {
            for (uint64_t i = 0; i < Records; ++i)
            {
                // The failure comes in the middle of the writing.
                for (uint32_t spin = 0; i == Records / 3 && spin < 10'000'000 && !injected; ++spin)
                    std::this_thread::yield();
                CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 60, i, std::string(50 + i % 200, 'w'));
                try
                {
                    writer->AddRecord(record, false, false, 0, true);
                    added = i + 1;
                    if (i % 10 == 9)
                    {
                        writer->Flush();
                        acknowledged = i + 1;
                    }
                }
                catch (const NmError::CmError&)
                {
                    ++refusals;
                    // Wait, bounded, for the fatal error to be handled before going on.
                    for (uint32_t spin = 0; spin < 1'000'000 && !handled; ++spin)
                        std::this_thread::yield();
                }
            }
        });
    std::vector<std::thread> readers;
    for (uint32_t r = 0; r < 4; ++r)
        readers.emplace_back(
            [&, r]
            {
                CmReadCursor* cursor = column.OpenReadCursor(true);
                std::mt19937 random(r);
                for (uint32_t i = 0; i < 400; ++i)
                {
                    try
                    {
                        const uint64_t upTo = added.load() + 1;
                        if (cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(T0 + (random() % upTo) * 100), Nearest))
                            ReadRecord(*cursor);
                        if (random() % 2 == 0)
                            cursor->MoveNext();
                    }
                    catch (const NmError::CmError&)
                    {
                        ++refusals;
                    }
                }
                column.CloseReadCursor(cursor);
            });
    std::thread failing(
        [&]
        {
            for (uint32_t spin = 0; spin < 10'000'000 && added < Records / 3; ++spin)
                std::this_thread::yield();
            NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO);
            injected = true;
            for (uint32_t spin = 0; spin < 10'000'000 && !column.HasFatalError(); ++spin)
                std::this_thread::yield();
            try
            {
                column.HandleFatalError();
            }
            catch (const NmError::CmError& error)
            {
                ADD_FAILURE() << error.GetDescription();
            }
            handled = true;
        });
    writing.join();
    for (std::thread& reader : readers)
        reader.join();
    failing.join();

    EXPECT_TRUE(handled);
    EXPECT_FALSE(column.HasFatalError());
    EXPECT_GT(refusals.load(), 0u) << "the fatal error never reached a cursor";
    column.CloseWriteCursor(writer);
    column.Close();
    column.Open();
    CmReadCursor* cursor = column.OpenReadCursor(true);
    std::vector<uint64_t> ids;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
        ids.push_back(cursor->GetMetaData());
    column.CloseReadCursor(cursor);
    column.Close();
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);
    // Only the record whose write failed is missing.
    EXPECT_EQ(Records - 1, ids.size());
}
} // namespace
