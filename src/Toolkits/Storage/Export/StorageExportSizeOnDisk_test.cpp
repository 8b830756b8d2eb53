// The size estimate against what the export then adds to the disk, as du counts it.
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;

uint64_t BytesOnDisk(const std::string& directory)
{
    int status = -1;
    const std::string said =
        NmTestSupport::CommandOutput("du -sb " + NmTestSupport::ShellQuoted(directory) + " | cut -f1", &status);
    EXPECT_EQ(0, status) << said;
    return std::stoull(said);
}

// Ten minutes of H.264 at five pictures a second in groups of a second: the estimate, made from
// the first 10 s of every 30 s, lies within a tenth of the bytes the export adds to a bank that
// already holds a table. A sample begins with the group that holds its window's start, so it
// counts about half a group more than its 10 s: long groups make the estimate high.
// (The pictures are not 200 ms apart, so that groups do not begin on the windows' edges.)
TEST(StorageExportSizeOnDisk, ATenMinuteEstimateLiesWithinATenthOfTheExport)
{
    constexpr int64_t Span = 10 * 60 * 1000;
    constexpr int Pictures = 5 * 60 * 10;
    const NmChainTest::SmCodedItems video =
        NmChainTest::EncodeItems("320x240", Pictures, "-c:v libx264 -preset ultrafast -bf 0 -g 5", "h264", 10);
    std::vector<int64_t> times;
    for (int i = 0; i < Pictures; ++i)
        times.push_back(T0 + 199 * i);
    const std::string track = ProbeTrack(NmExportTest::GroupItems(video, times));
    const CmBankFolder bank;
    {
        CmStorageExportUnderTest earlier(
            ExportConfiguration({.bank = bank.Bank(), .table = "Earlier"}, T0, T0 + 1000, track));
        ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, earlier.Export().status);
    }
    const uint64_t before = BytesOnDisk(bank.Bank());

    CmStorageExportUnderTest exporter(ExportConfiguration({.bank = bank.Bank()}, T0, T0 + Span - 1, track));
    uint64_t estimate = 0;
    ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, exporter->Estimate(&estimate));
    ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, exporter.Export().status);
    const uint64_t added = BytesOnDisk(bank.Bank()) - before;

    EXPECT_GT(added, 1'000'000u);
    EXPECT_NEAR(static_cast<double>(added), static_cast<double>(estimate), 0.1 * static_cast<double>(added))
        << "estimated " << estimate << ", added " << added;
}
} // namespace
