#include "Database/Tables/ArchivePruning.h"

#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/SignatureRecord.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr uint64_t Second = 10'000'000;
constexpr uint64_t T0 = CmTimeStamp::TicksAt1970 + 1'700'000'000 * Second;

CmTimeStamp At(uint64_t seconds)
{
    return CmTimeStamp::FromTicks(T0 + seconds * Second);
}

CmTimeSlice Slice(uint64_t begin, uint64_t end)
{
    return CmTimeSlice(At(begin), At(end));
}

CmRecord Plain(uint64_t begin, uint64_t end, const std::string& data, uint64_t metaData = 0)
{
    return NmColumnStoreTest::MakeRecord(T0 + begin * Second, T0 + end * Second, metaData, data);
}

// A record of sub-records, one a second from `begin`, each with its own meta data.
CmRecord Container(uint64_t begin, size_t count)
{
    std::vector<SmRecordDescription> parts;
    std::vector<std::string> data;
    for (size_t i = 0; i < count; ++i)
        data.push_back("part" + std::to_string(i) + std::string(i * 7, '#'));
    for (size_t i = 0; i < count; ++i)
        parts.push_back(SmRecordDescription{At(begin + i), At(begin + i + 1), 100 + i, data[i].size(),
                                            reinterpret_cast<const uint8_t*>(data[i].data())});
    CmRecord record(parts);
    record.SetMetaData(77);
    return record;
}

std::string DataOf(const CmRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
}
} // namespace

TEST(ArchivePruningTest, PruneTimesStayOnTheGridOfTheFirstRecord)
{
    const CmTimeSpan ten = CmTimeSpan::FromTicks(10 * Second);
    const struct
    {
        uint64_t pruneTime, begin, expected;
    } cases[] = {
        {0, 1, 10}, {0, 9, 10}, {0, 10, 10}, {0, 19, 10}, {10, 20, 20}, {20, 55, 50}, {50, 56, 60}, {50, 61, 60},
    };
    for (const auto& test : cases)
        EXPECT_EQ(At(test.expected), CmArchivePruning::NextPruneTime(At(test.pruneTime), ten, At(test.begin)))
            << test.pruneTime << " " << test.begin;
}

TEST(ArchivePruningTest, TheBoundaryFollowsARecordPastAGapOnTheGrid)
{
    const CmTimeSpan ten = CmTimeSpan::FromTicks(10 * Second);
    const struct
    {
        uint64_t pruneTime, begin, expected;
    } cases[] = {{30, 55, 50}, {30, 30, 30}, {30, 39, 30}, {30, 40, 40}, {30, 12, 30}};
    for (const auto& test : cases)
        EXPECT_EQ(At(test.expected), CmArchivePruning::GridPointAtOrBefore(At(test.pruneTime), ten, At(test.begin)))
            << test.pruneTime << " " << test.begin;
}

TEST(ArchivePruningTest, KeepingTheFirstSubRecordCollectsTheOthers)
{
    const CmRecord record = Container(5, 3);
    CmArchivePruning::slices_t pruned;
    const auto kept = CmArchivePruning::PruneMediaRecord(record, pruned);
    ASSERT_EQ(1u, kept->GetNumberOfSubRecords());
    EXPECT_EQ(Slice(5, 6), kept->GetTimeSlice());
    EXPECT_EQ(0u, kept->GetMetaData());
    const CmRecord& sub = kept->GetSubRecords().front();
    EXPECT_EQ(100u, sub.GetMetaData());
    EXPECT_EQ("part0", DataOf(sub));
    EXPECT_EQ((CmArchivePruning::slices_t{Slice(6, 7), Slice(7, 8)}), pruned);

    // A record without sub-records is pruned as a whole; equal slices are kept once.
    CmArchivePruning::CollectPrunedSlices(Plain(20, 21, "x"), pruned);
    CmArchivePruning::CollectPrunedSlices(record, pruned);
    EXPECT_EQ((CmArchivePruning::slices_t{Slice(5, 6), Slice(6, 7), Slice(7, 8), Slice(20, 21)}), pruned);
}

class ResignTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source.Generate("source", Signatures::CertificateAlgorithm::ECDSA);
        m_archive.Generate("archive", Signatures::CertificateAlgorithm::ECDSA);
        for (uint64_t second : {0, 1, 2})
        {
            m_records.push_back(Plain(second, second + 1, "media" + std::to_string(second)));
            const CmRecord& record = m_records.back();
            m_hashes.push_back({record.GetTimeSlice(), Signatures::CalculateHash(record.GetData(), record.GetSize(),
                                                                                 Signatures::SigningAlgorithm::SHA2)});
        }
    }
    CmRecord SourceSignature() const
    {
        return Signatures::BuildSignatureRecord(Signatures::SigningAlgorithm::SHA2, "", {m_hashes}, true, m_source)
            .record;
    }

    Signatures::CmCertificate m_source;
    Signatures::CmCertificate m_archive;
    std::vector<CmRecord> m_records;
    std::list<Signatures::SmTimeRangeEntry> m_hashes;
};

TEST_F(ResignTest, SignsTheKeptHashesAgainChainedToTheLastHash)
{
    std::string lastHash = "previous";
    const auto resigned =
        CmArchivePruning::ResignSignatureRecord(SourceSignature(), lastHash, m_archive, {m_records[1].GetTimeSlice()});
    ASSERT_NE(nullptr, resigned);
    const auto signature = Signatures::CmSignature::CreateFromRecord(*resigned);
    EXPECT_TRUE(signature->VerifySignature());
    EXPECT_TRUE(signature->HasInitialHash("previous"));
    EXPECT_TRUE(signature->IsFinal());
    EXPECT_EQ(2u, signature->GetHashes().size());
    EXPECT_TRUE(signature->VerifyRecord(&m_records[0]));
    EXPECT_FALSE(signature->VerifyRecord(&m_records[1]));
    EXPECT_TRUE(signature->VerifyRecord(&m_records[2]));
    std::string hash;
    EXPECT_EQ(signature->ComputeHash(hash), lastHash);
    // The archive's key signed it, not the source's.
    std::string archiveKey;
    std::string ownKey;
    Signatures::CmSignature probe;
    probe.Sign(hash, m_archive);
    EXPECT_EQ(probe.GetPublicKeyXML(archiveKey, false), signature->GetPublicKeyXML(ownKey, false));
}

TEST_F(ResignTest, ASignatureOfPrunedRecordsOnlyIsDropped)
{
    std::string lastHash = "previous";
    CmArchivePruning::slices_t pruned;
    for (const auto& record : m_records)
        pruned.insert(record.GetTimeSlice());
    EXPECT_EQ(nullptr, CmArchivePruning::ResignSignatureRecord(SourceSignature(), lastHash, m_archive, pruned));
    EXPECT_EQ("previous", lastHash);
}

// A source signature whose hashes were changed after signing is not signed again.
TEST_F(ResignTest, ATamperedSourceSignatureIsRefused)
{
    const auto tampered = Signatures::CmSignature::CreateFromRecord(SourceSignature());
    tampered->AddHashes({{{m_records[2].GetTimeSlice(), std::string(64, '0')}}});
    std::string lastHash = "previous";
    try
    {
        CmArchivePruning::ResignSignatureRecord(tampered->GetResult(), lastHash, m_archive, {});
        FAIL() << "a tampered signature was signed again";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Verification of signature failed", error.GetMessage());
    }
    EXPECT_EQ("previous", lastHash);
}
