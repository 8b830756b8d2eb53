// Power cuts at every change of a column's index files: an index either fails the "CLOS" check
// (and the column is repaired) or holds exactly what one of its closes wrote.
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"

#include "Primitives/Common/Error.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// The files judged after each simulated cut. The names are also the keys under which a round
// records its images.
const char* const IndexNames[] = {"pindex.idx", "cindex.idx", "sindex0.idx"};

// The file the close writer makes of what an index holds.
template <class Header, class Element> std::string Image(const Header& header, const std::vector<Element>& elements)
{
    // Header and elements are joined as raw bytes, so the comparison with a file is byte for byte.
    // A "cindex.idx" with one element gives 8 + 24 + 4 = 36 bytes.
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(elements.data()), elements.size() * sizeof(Element));
    return bytes + "CLOS";
}

// One round of the workload: open the three indexes read/write, add records, close them.
void Round(CmColumnBank& bank, const SmServerParameters& settings, uint32_t round,
           std::map<std::string, std::set<std::string>>* images)
{
    CmPrimaryTable primary(bank, bank, settings);
    CmCompoundTable compound(bank, bank, settings);
    CmSecondaryTable secondary(bank, 0, bank, settings);
    primary.Open();
    compound.Open();
    secondary.Open();
    // Each round gets times of its own, from tick 1000 in round 0 and from tick 2000 in round 1,
    // so the images of the two rounds differ.
    const uint64_t base = 1000 * (round + 1);
    if (primary.GetElements().empty())
        primary.AddElementWithNumber(Ticks(base, base), 0, 0);
    // ExtendLastElement below needs a last element, which a newly made index does not have yet.
    if (compound.GetElements().empty())
        compound.AddElement(Ticks(base, base));
    for (uint64_t i = 0; i < 3; ++i)
    {
        const auto slice = Ticks(base + 10 * i, base + 10 * i + 5);
        primary.AddRecord(slice);
        // The offsets run on across the rounds, 300 bytes a step: round 0 ends at 900 and round 1
        // starts with 900 to 1200. The secondary elements thus never claim the same bytes, and the
        // compound element's data size grows along with them.
        compound.ExtendLastElement(slice, static_cast<uint32_t>(300 * (round * 3 + i + 1)));
        secondary.AddElement(slice, round, 0, static_cast<uint32_t>(300 * (round * 3 + i)),
                             static_cast<uint32_t>(300 * (round * 3 + i + 1)), 0);
    }
    // Recorded before the closes, while the tables still hold what each close is about to write.
    if (images != nullptr)
    {
        SmPrimaryTableHeader header{primary.GetNumberOfRecords(), static_cast<uint32_t>(primary.GetElements().size())};
        (*images)["pindex.idx"].insert(Image(header, primary.GetElements()));
        (*images)["cindex.idx"].insert(Image(
            SmCompoundTableHeader{-1, static_cast<uint32_t>(compound.GetElements().size())}, compound.GetElements()));
        (*images)["sindex0.idx"].insert(
            Image(static_cast<uint32_t>(secondary.GetElements().size()), secondary.GetElements()));
    }
    secondary.Close();
    compound.Close();
    primary.Close();
}
} // namespace

// The workload first runs uncut, which records the images and counts the changes. It is then cut
// at the change points with recording off, and after each cut the files left on the disk are
// compared with the recorded images.
TEST(IndexCrash, NoPowerCutLetsAnIndexLoadWhatItWasNotClosedWith)
{
    NmTestSupport::CmTempDirectory root;
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const std::string column = root / ColumnName;
    NmThread::CmCriticalSection lock;
    SmRecordingParent parent;
    const SmServerParameters settings;
    constexpr uint32_t Rounds = 2;

    // What each close writes, and the change count once each round's closes returned.
    std::map<std::string, std::set<std::string>> images;
    std::vector<uint64_t> quiet;
    bool recording = true;
    NmTestSupport::CmCrashRun run(
        root.Path().string(),
        [&](const std::string&)
        {
            CmColumnBank made(NmFile::CmDirectory(column), lock, parent, true);
            made.OpenNew(true, settings);
        },
        [&](NmTestSupport::CmCrashRun& crashRun)
        {
            CmColumnBank bank(NmFile::CmDirectory(column), lock, parent, true);
            for (uint32_t round = 0; round < Rounds; ++round)
            {
                Round(bank, settings, round, recording ? &images : nullptr);
                // The count is taken as soon as the round's closes have returned, so a cut at the
                // very next change must find all three files closed.
                if (recording)
                    quiet.push_back(NmPlatform::CmFileFaults::JournaledChanges());
            }
            crashRun.Acknowledge("done");
        });
    const uint64_t changes = run.CountChanges();
    // Cut runs must not add to the images or to the quiet counts, or they would widen the set that
    // they are judged against.
    recording = false;
    ASSERT_EQ(Rounds, quiet.size());
    // A newly made column has closed indexes without elements. A cut before the first round has
    // marked them open may rightly show these.
    images["pindex.idx"].insert(Image(SmPrimaryTableHeader{}, std::vector<SmPrimaryTableElement>()));
    images["cindex.idx"].insert(Image(SmCompoundTableHeader{}, std::vector<SmCompoundTableElement>()));
    // Read after the uncut run, so these are the files as the last round closed them.
    std::map<std::string, std::string> last;
    for (const char* name : IndexNames)
        last[name] = ReadBytes(column + "/" + name);

    uint64_t loaded = 0;
    NmTestSupport::AtEveryCrash(run, changes, 4,
                                [&](uint64_t point, NmPlatform::EmPowerLoss, const std::string& where)
                                {
                                    CmColumnBank bank(NmFile::CmDirectory(column), lock, parent, true);
                                    // Just after a round's closes returned, before the next open touched anything.
                                    const bool quietPoint =
                                        point > changes || std::count(quiet.begin(), quiet.end(), point - 1) > 0;
                                    for (const char* name : IndexNames)
                                    {
                                        const std::string path = column + "/" + name;
                                        bool closed = false;
                                        // A missing file throws and an unclosed one gives false.
                                        // Both leave `closed` false, which counts as damage that
                                        // was noticed.
                                        try
                                        {
                                            closed = bank.VerifyTableIntegrity(NmFile::CmFile(path), settings);
                                        }
                                        catch (const NmError::CmError&)
                                        {
                                            // Missing or unreadable: the column is repaired.
                                        }
                                        if (!closed)
                                        {
                                            // A failed check is a fair outcome in the middle of a
                                            // write, but not at a quiet point, where the syncs of
                                            // the closes must already have put the files on the
                                            // disk.
                                            EXPECT_FALSE(quietPoint) << name << " at " << where;
                                            continue;
                                        }
                                        ++loaded;
                                        const std::string bytes = ReadBytes(path);
                                        // The set holds the images of both rounds, because a cut
                                        // during round 1 may still show the file that round 0
                                        // closed.
                                        EXPECT_EQ(1u, images[name].count(bytes))
                                            << name << " holds what no close wrote at " << where;
                                        // Past the last change an older image is no longer enough:
                                        // the file must be the one from the last close.
                                        if (point > changes)
                                        {
                                            EXPECT_EQ(last[name], bytes) << name << " at " << where;
                                        }
                                    }
                                    // And what verified loads through the objects too.
                                    if (quietPoint)
                                    {
                                        CmPrimaryTable primary(bank, bank, settings);
                                        EXPECT_NO_THROW(primary.OpenReadOnly()) << where;
                                        CmSecondaryTable secondary(bank, 0, bank, settings);
                                        EXPECT_NO_THROW(secondary.OpenReadOnly()) << where;
                                    }
                                });
    // Without this the test would also pass if every index failed the check and nothing was ever
    // compared.
    EXPECT_GT(loaded, 0u);
}
