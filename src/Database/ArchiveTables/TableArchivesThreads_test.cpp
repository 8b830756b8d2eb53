/*
 * Runs readers and writers of one TableArchives at the same time and checks that what the readers
 * get back stays plausible. Sixteen scripted tables, the register and two atomics are shared by
 * four threads, while the table vector itself is filled beforehand and then only read. The writers
 * run a fixed number of rounds and are joined first, and only then does the done flag let the
 * browsers stop. The final check runs on one thread, after the joins.
 */
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace NmDatabase::NmTableArchivesTest
{
namespace
{
// Two threads browse while a third adds and removes archives and a fourth changes the stickers;
// every answer a browser gets must name an archive that was registered at some time, or the live
// table.
TEST(TableArchivesThreadsTest, BrowsingWhileArchivesAndStickersChange)
{
    constexpr int Rounds = 400;
    CmArchivesSink sink;
    TableArchives archives(sink);
    std::vector<std::shared_ptr<CmScriptedTable>> tables;
    // The slices run without gaps from 0 to 1600 and the banks cycle through 1, 2 and 3, so table
    // 4 is "archive4" over 400 to 500 in bank 2.
    for (int i = 0; i < 16; ++i)
        tables.push_back(MakeTable("archive" + std::to_string(i), i * 100, i * 100 + 100, 1 + i % 3, 10));
    std::atomic<bool> done{false};
    std::atomic<int> wrongNames{0};

    const auto browse = [&](int seed)
    {
        int round = 0;
        // Both conditions matter: a browser makes at least Rounds passes even if the writers
        // finish early, and keeps going for as long as they still change something.
        while (!done || round < Rounds)
        {
            const auto time = Ms((round * 37 + seed * 11) % 1700);
            const std::string names[] = {
                archives.GetNextArchiveOfColumn("camera", "video", round % 2 == 0, time),
                archives.GetPreviousArchiveOfColumn("camera", "video", round % 2 == 1, time),
                archives.GetFirstArchiveOfColumn("camera", "video"),
                archives.GetLastArchiveOfColumn("camera", "video"),
                archives.GetNearestArchiveOfColumn("camera", "video", time, Slice(1600, 1700)),
                archives.GetArchiveOfColumnAtOrBefore("camera", "video", time),
                archives.GetArchiveOfColumnAtOrAfter("camera", "video", time),
            };
            for (const std::string& name : names)
                if (!name.empty() && name != "camera" && name.rfind("archive", 0) != 0)
                    ++wrongNames;
            archives.GetSequenceTimeSlice("camera", "video", time, 1, Slice(1600, 1700), 1);
            TableArchives::slices_t slices;
            archives.GetArchiveTimeSlicesAround(Slice(time.GetMilliseconds(), time.GetMilliseconds() + 150), false,
                                                slices);
            TableArchives::bank_sizes_t banks;
            archives.GetBankInfo(banks, tables[0]);
            archives.GetLockedSizeInBank(tables[1]->BankIdentity());
            ++round;
        }
    };
    std::thread browsers[] = {std::thread(browse, 1), std::thread(browse, 2)};
    std::thread changer(
        [&]
        {
            for (int round = 0; round < Rounds; ++round)
            {
                // Sixteen tables against a step of three means a table can be added twice before
                // it is removed: table 0 is added in rounds 0 and 16 and removed in round 32.
                const auto& table = tables[round % tables.size()];
                if (round % 3 == 2)
                    archives.RemoveArchive("camera", table->name, round % 2 == 0);
                else
                    archives.AddArchiveTable("camera", table);
                if (round % 50 == 49)
                    archives.RemoveArchivesOfBank(tables[round % 3]->BankIdentity());
            }
        });
    std::thread stickers(
        [&]
        {
            for (int round = 0; round < Rounds; ++round)
            {
                const int64_t begin = (round * 53) % 1600;
                archives.SetStickers({{"a", Ms(begin), Ms(begin + 120)}, {"b", Ms(1600 - begin), Ms(1650 - begin)}});
                // This throws for an unknown id, which would end the process from inside a thread;
                // "a" is there because no other thread sets stickers.
                archives.GetStickerSize("a");
                archives.IsCoveredBySticker(Slice(begin, begin + 1));
            }
        });
    changer.join();
    stickers.join();
    done = true;
    for (std::thread& browser : browsers)
        browser.join();

    EXPECT_EQ(wrongNames, 0);
    // Once quiet, the locks agree with the last stickers.
    archives.SetStickers({{"all", Ms(0), Ms(100'000)}});
    TableArchives::names_t names;
    archives.GetArchiveNames(names);
    for (const auto& table : tables)
    {
        // A removed table may keep an old flag, so only tables still listed must be locked.
        const bool listed = std::find(names.begin(), names.end(), table->name) != names.end();
        EXPECT_TRUE(!listed || table->stickerFlag) << table->name;
    }
}
} // namespace
} // namespace NmDatabase::NmTableArchivesTest
