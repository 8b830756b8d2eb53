// The index files against an independent reader and writer (testdata's columnfmt.py, python
// struct written from the file layouts alone).
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/File/FileError.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// The path starts at the source directory, so the tests find the script whatever directory they
// are run from.
std::string Script()
{
    return (NmTestSupport::SourceDirectory() / "testdata/Database/ColumnStore/columnfmt.py").string();
}

// Python's dump of a file, or "refused: ..." when it finds the size or marker wrong.
std::string Dump(const std::string& kind, const std::string& path)
{
    // Starts as a failure, so a status that the call leaves unset counts as a refusal.
    int status = -1;
    const std::string output =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(Script()) +
                                         " dump " + kind + " " + NmTestSupport::ShellQuoted(path),
                                     &status);
    // The prefix keeps the output of a failed run from equalling an expected dump, while the
    // captured text still shows up in the failed comparison.
    return status == 0 ? output : "refused: " + output;
}

// The script's files, written once for the whole run.
const NmTestSupport::CmTempDirectory& Written()
{
    // Must be declared before the flag below: function-local statics are initialized in the order
    // control reaches them, and the lambda writes into this directory. Being static, it needs no
    // capture there.
    static const NmTestSupport::CmTempDirectory written;
    static const bool made = []
    {
        int status = -1;
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(Script()) +
                                         " write " + NmTestSupport::ShellQuoted(written.Path().string()),
                                     &status);
        return status == 0;
    }();
    // The result of the single run is kept, so each later call reports a failed script again in
    // the test that asked for the files. The check is not fatal; a copy of a file that was not
    // written then throws in Place.
    EXPECT_TRUE(made);
    return written;
}

// Gives a test its own column directory and a bank over it. The bank is a member of the derived
// struct, so it is destroyed before the base it was made from.
struct SmFixtures : SmColumnFixture
{
    std::unique_ptr<CmColumnBank> bank;
    SmFixtures()
    {
        // The directory is made before the bank. create_directory adds just the last path level,
        // so the base must already have provided the parent.
        std::filesystem::create_directory(ColumnPath());
        bank = Bank();
    }
    // Places a python-written file into the column directory under `name`.
    void Place(const std::string& fixture, const std::string& name)
    {
        // The file is copied, not moved or linked, because the tables may write to it and the
        // script's output is shared by the whole run. Overwriting lets a test replace a file
        // placed earlier under the same name.
        std::filesystem::copy_file(Written() / fixture, ColumnPath() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};
} // namespace

TEST(IndexFormats, PythonFilesLoadFieldByField)
{
    SmFixtures fixtures;
    fixtures.Place("edge/pindex-two.idx", "pindex.idx");
    {
        CmPrimaryTable primary(*fixtures.bank, *fixtures.bank, fixtures.settings);
        primary.OpenReadOnly();
        // The record count is stored apart from the elements: nine records here, spread over two
        // elements.
        EXPECT_EQ(9u, primary.GetNumberOfRecords());
        ASSERT_EQ(2u, primary.GetElements().size());
        EXPECT_EQ(5u, primary.GetElements()[1].m_number);
        EXPECT_EQ(3000u, primary.GetElements()[1].m_begin);
        EXPECT_EQ(4000u, primary.GetLastTimeStamp().GetTicks());
        primary.CloseReadOnly();
    }
    fixtures.Place("large/sindex7.idx", "sindex7.idx");
    {
        CmSecondaryTable secondary(*fixtures.bank, 7, *fixtures.bank, fixtures.settings);
        secondary.OpenReadOnly();
        ASSERT_EQ(2001u, secondary.GetElements().size());
        // These are the first and last elements of block 0 and the first of block 1, as a block
        // holds 2000 here. Element 1999 has offsets 599700 to 600000; element 2000 starts again at
        // 0 to 300 in block 1, with metadata 14001 and sub-record count 2.
        for (uint32_t i : {0u, 1999u, 2000u})
        {
            const SmSecondaryTableElement& element = secondary.GetElements()[i];
            // The base needs more than 32 bits, so a time stamp cut to 32 bits would show.
            // Elements begin 400000 ticks apart and last 250000, which leaves a gap of 150000
            // between neighbours.
            const uint64_t begin = 1'000'000'000'000ull + i * 400'000ull;
            EXPECT_EQ(begin, element.m_begin) << i;
            EXPECT_EQ(begin + 250'000, element.m_end) << i;
            EXPECT_EQ(i * 7u + 1, element.m_metaData) << i;
            EXPECT_EQ(i / 2000, element.m_blockNumber) << i;
            EXPECT_EQ((i % 2000) * 300, element.m_startOffset) << i;
            EXPECT_EQ((i % 2000) * 300 + 300, element.m_endOffset) << i;
            EXPECT_EQ(i % 3, element.m_subRecordCount) << i;
        }
        // Element 1 covers the offsets 400000 to 650000 from the base, so a time at 400100 falls
        // 100 ticks inside it and the search must answer index 1.
        const auto found = secondary.FindElement(NmTimeStamp::CmTimeStamp::FromTicks(1'000'000'000'000ull + 400'100));
        EXPECT_EQ(1, found - secondary.GetElements().begin());
        secondary.CloseReadOnly();
    }
    // A compound index without elements is valid and opens normally, whereas an empty secondary
    // index is an error in the damaged-file cases below.
    fixtures.Place("edge/cindex-empty.idx", "cindex.idx");
    CmCompoundTable compound(*fixtures.bank, *fixtures.bank, fixtures.settings);
    compound.OpenReadOnly();
    EXPECT_TRUE(compound.GetElements().empty());
    compound.CloseReadOnly();
}

TEST(IndexFormats, AnOlderCompoundIndexIsRewrittenInTheCurrentFormAtItsClose)
{
    SmFixtures fixtures;
    // The block files come along because loading the older form depends on them: the damaged case
    // cindex-v0-missing-block fails with the name of a block file.
    for (const char* name : {"cindex.idx", "block0.blk", "block1.blk"})
        fixtures.Place(std::string("legacy/") + name, name);
    const std::string path = fixtures.ColumnPath() + "/cindex.idx";
    // The size tells the two forms apart. In the current one, two elements would take 12 + 2 * 24
    // = 60 bytes, by the sizes added up at the end of the next test.
    EXPECT_EQ(48u, ReadBytes(path).size());
    {
        // A read-only open and close must leave the older form on disk. The inner scope ends this
        // reader before the read/write table opens the same file.
        CmCompoundTable reader(*fixtures.bank, *fixtures.bank, fixtures.settings);
        reader.OpenReadOnly();
        reader.CloseReadOnly();
        EXPECT_EQ(48u, ReadBytes(path).size());
    }
    CmCompoundTable compound(*fixtures.bank, *fixtures.bank, fixtures.settings);
    compound.Open();
    // The marker is the last four bytes. As substr runs to the end of the file, equality also
    // proves that it is still 48 bytes long: Open changes the marker but leaves the conversion to
    // Close.
    EXPECT_EQ("OPEN", ReadBytes(path).substr(44));
    compound.Close();
    EXPECT_EQ("version -1\ncount 2\n0 1000 100 200\n1 500 300 400\nmarker CLOS\n", Dump("compound", path));
    // The raw bytes are checked besides the dump: version -1, then count 2, both little-endian.
    // The explicit length of 8 is needed because the string would otherwise end at the first zero
    // byte.
    EXPECT_EQ(std::string("\xff\xff\xff\xff\x02\0\0\0", 8), ReadBytes(path).substr(0, 8));
}

TEST(IndexFormats, WhatTheObjectsWriteParsesInPython)
{
    // No table is closed by a call here. The inner scope destroys them, and the dumps after it
    // expect the elements and the CLOS marker, so the destructors must finish the files. Moving
    // the dumps into the scope would find OPEN instead.
    SmFixtures fixtures;
    {
        CmPrimaryTable primary(*fixtures.bank, *fixtures.bank, fixtures.settings);
        CmCompoundTable compound(*fixtures.bank, *fixtures.bank, fixtures.settings);
        CmSecondaryTable secondary(*fixtures.bank, 0, *fixtures.bank, fixtures.settings);
        primary.Open();
        compound.Open();
        secondary.Open();
        for (const std::string kind : {"primary", "compound", "secondary"})
        {
            const std::string name = kind == "primary"    ? "pindex.idx"
                                     : kind == "compound" ? "cindex.idx"
                                                          : "sindex0.idx";
            // The marker has to be on disk as soon as Open returns, even for a new index, so that
            // a writer that never closes leaves a file later loads refuse.
            EXPECT_NE(std::string::npos, Dump(kind, fixtures.ColumnPath() + "/" + name).find("marker OPEN")) << kind;
        }
        primary.AddElement(Ticks(100, 200));
        primary.AddRecord(Ticks(100, 150));
        primary.AddRecord(Ticks(150, 260));
        compound.AddElement(Ticks(100, 260));
        compound.ExtendLastElement(Ticks(100, 260), 700);
        // The metadata has eight different bytes, so swapped or lost bytes would change the
        // number. In decimal it is the 1234605616436508552 of the expected dump.
        secondary.AddElement(Ticks(100, 150), 0x1122334455667788ull, 0, 0, 300, 2);
        secondary.AddElement(Ticks(150, 260), 9, 0, 300, 700, 0);
    }
    EXPECT_EQ("records 2\ncount 1\n0 100 260\nmarker CLOS\n", Dump("primary", fixtures.ColumnPath() + "/pindex.idx"));
    EXPECT_EQ("version -1\ncount 1\n0 700 100 260\nmarker CLOS\n",
              Dump("compound", fixtures.ColumnPath() + "/cindex.idx"));
    EXPECT_EQ("count 2\n100 150 1234605616436508552 0 0 300 2\n150 260 9 0 300 700 0\nmarker CLOS\n",
              Dump("secondary", fixtures.ColumnPath() + "/sindex0.idx"));
    // Fixed part plus elements for each index: primary 12 + 20, compound 12 + 24, secondary 8 + 2
    // * 40. The bank must count 156 bytes in all.
    EXPECT_EQ(12u + 20 + 12 + 24 + 8 + 80, fixtures.bank->GetUsedBytes());
}

// Each damaged file fails with its own text and code, and nothing is allocated for a count the
// file cannot hold.
TEST(IndexFormats, DamagedFilesAreRefusedWithTheirReason)
{
    // The order matters twice: the value indexes the array of loads below, and everything from
    // SecondaryReadOnly on is taken as a secondary load. A new value needs its lambda at the same
    // position.
    enum class EmLoad
    {
        PrimaryReadOnly,
        PrimaryReadWrite,
        CompoundReadOnly,
        SecondaryReadOnly,
        SecondaryReadWrite,
        // The reads of a search or of the two ends, which load no more than they need.
        SecondaryNear,
        SecondaryEnds,
    };
    // The class expected of the inner error, which also decides how its code is read.
    enum class EmKind
    {
        File,
        Integrity,
    };
    const struct
    {
        const char* fixture;
        EmLoad load;
        EmKind kind;
        uint32_t code;
        // Searched for within the cause's message, so a distinctive part such as block9.blk is
        // enough.
        const char* message;
    } cases[] = {
        {"bad/pindex-open.idx", EmLoad::PrimaryReadOnly, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/pindex-open.idx", EmLoad::PrimaryReadWrite, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/pindex-extra-byte.idx", EmLoad::PrimaryReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in primary table file"},
        {"bad/pindex-invalid-counter.idx", EmLoad::PrimaryReadWrite, EmKind::Integrity, 1,
         "has invalid record counter!"},
        {"bad/pindex-more-elements.idx", EmLoad::PrimaryReadWrite, EmKind::Integrity, 1,
         "has more elements than records!"},
        {"bad/pindex-short.idx", EmLoad::PrimaryReadOnly, EmKind::File, 14,
         "Error reading header of primary table file"},
        {"bad/pindex-huge-count.idx", EmLoad::PrimaryReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in primary table file"},
        {"bad/pindex-torn-marker.idx", EmLoad::PrimaryReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in primary table file"},
        {"bad/cindex-version.idx", EmLoad::CompoundReadOnly, EmKind::File, 14,
         "Wrong file format version in compound table file"},
        {"bad/cindex-wrong-count.idx", EmLoad::CompoundReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in compound table file"},
        {"bad/cindex-short.idx", EmLoad::CompoundReadOnly, EmKind::File, 14,
         "Error reading header of compound table file"},
        {"bad/cindex-open.idx", EmLoad::CompoundReadOnly, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/cindex-v0-huge-count.idx", EmLoad::CompoundReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in compound table file"},
        {"bad/cindex-v0-missing-block.idx", EmLoad::CompoundReadOnly, EmKind::File, 2, "block9.blk"},
        {"bad/sindex-empty.idx", EmLoad::SecondaryReadOnly, EmKind::Integrity, 1, "Empty secondary table file"},
        {"bad/sindex-empty.idx", EmLoad::SecondaryReadWrite, EmKind::Integrity, 1, "Empty secondary table file"},
        {"bad/sindex-wrong-count.idx", EmLoad::SecondaryReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"bad/sindex-huge-count.idx", EmLoad::SecondaryReadOnly, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"bad/sindex-open.idx", EmLoad::SecondaryReadWrite, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/sindex-short.idx", EmLoad::SecondaryReadOnly, EmKind::File, 14,
         "Error reading header of secondary table file"},
        {"bad/sindex-empty.idx", EmLoad::SecondaryNear, EmKind::Integrity, 1, "Empty secondary table file"},
        {"bad/sindex-wrong-count.idx", EmLoad::SecondaryNear, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"bad/sindex-huge-count.idx", EmLoad::SecondaryEnds, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"bad/sindex-open.idx", EmLoad::SecondaryNear, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/sindex-open.idx", EmLoad::SecondaryEnds, EmKind::File, 6, "It has not been properly closed!"},
        {"bad/sindex-short.idx", EmLoad::SecondaryNear, EmKind::File, 14,
         "Error reading header of secondary table file"},
    };
    for (const auto& c : cases)
    {
        // A new directory and bank for each case keep one damaged file from affecting the next.
        SmFixtures fixtures;
        const bool primary = c.load == EmLoad::PrimaryReadOnly || c.load == EmLoad::PrimaryReadWrite;
        const bool secondary = c.load >= EmLoad::SecondaryReadOnly;
        // The name must match the table that loads it; sindex1.idx belongs to the secondary table
        // constructed with number 1 below.
        const std::string name = primary ? "pindex.idx" : secondary ? "sindex1.idx" : "cindex.idx";
        fixtures.Place(c.fixture, name);
        const std::string before = ReadBytes(fixtures.ColumnPath() + "/" + name);
        // All three tables are constructed although a case loads one of them: the lambdas refer to
        // them, and the open counts are summed at the end.
        CmPrimaryTable primaryTable(*fixtures.bank, *fixtures.bank, fixtures.settings);
        CmCompoundTable compoundTable(*fixtures.bank, *fixtures.bank, fixtures.settings);
        CmSecondaryTable secondaryTable(*fixtures.bank, 1, *fixtures.bank, fixtures.settings);
        const std::function<void()> loads[] = {
            [&] { primaryTable.OpenReadOnly(); },
            [&] { primaryTable.Open(); },
            [&] { compoundTable.OpenReadOnly(); },
            [&] { secondaryTable.OpenReadOnly(); },
            [&] { secondaryTable.Open(); },
            [&] { secondaryTable.OpenReadOnlyNear(NmTimeStamp::CmTimeStamp::FromTicks(0)); },
            [&]
            {
                SmSecondaryTableElement front;
                SmSecondaryTableElement back;
                secondaryTable.ReadEnds(&front, &back);
            },
        };
        try
        {
            loads[static_cast<int>(c.load)]();
            // Reached only when the load returned without throwing, which means the damaged file
            // was accepted.
            ADD_FAILURE() << c.fixture;
        }
        catch (const CmDatabaseError& error)
        {
            // The outer error names the index by its type: 24 for compound, 25 for primary, 26 for
            // secondary. The reason is in the inner error.
            EXPECT_EQ(primary ? 25u : secondary ? 26u : 24u, error.GetErrorType()) << c.fixture;
            const NmError::CmError* cause = error.GetInnerError();
            // Fatal because the pointer is used next; a failure here ends the whole test,
            // including the remaining cases.
            ASSERT_NE(nullptr, cause) << c.fixture;
            EXPECT_NE(std::string::npos, cause->GetMessage().find(c.message))
                << c.fixture << ": " << cause->GetMessage();
            if (c.kind == EmKind::File)
            {
                // The pointer form of dynamic_cast gives null for another class, so the assertion
                // after it checks the error's class.
                const auto* fileError = dynamic_cast<const NmFile::CmFileError*>(cause);
                ASSERT_NE(nullptr, fileError) << c.fixture;
                EXPECT_EQ(c.code, fileError->GetErrorCode()) << c.fixture;
            }
            else
            {
                const auto* integrity = dynamic_cast<const NmError::CmIntegrityError*>(cause);
                ASSERT_NE(nullptr, integrity) << c.fixture;
                EXPECT_EQ(static_cast<int32_t>(c.code), integrity->GetErrorCode()) << c.fixture;
            }
        }
        // A refused file stays as it was, and the open counts with it.
        EXPECT_EQ(before, ReadBytes(fixtures.ColumnPath() + "/" + name)) << c.fixture;
        // The counts are unsigned and cannot cancel out, so a sum of zero means that no failed
        // open was counted.
        EXPECT_EQ(0u, primaryTable.GetOpenCount() + compoundTable.GetOpenCount() + secondaryTable.GetOpenCount());
    }
    // The read-only load does not look at the record counter.
    SmFixtures fixtures;
    // The table above expects a read/write open to refuse this same file for having more elements
    // than records.
    fixtures.Place("bad/pindex-more-elements.idx", "pindex.idx");
    CmPrimaryTable primary(*fixtures.bank, *fixtures.bank, fixtures.settings);
    primary.OpenReadOnly();
    EXPECT_EQ(3u, primary.GetElements().size());
    primary.CloseReadOnly();
}
