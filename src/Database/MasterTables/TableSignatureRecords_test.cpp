/*
 * Signs the hashes of a small media record and reads the result back as a signature, checking that
 * it verifies and carries the expected initial hash and final flag. The provisional form is also
 * checked for who owns the record, on success and on failure.
 */
#include "Database/MasterTables/TableSignatureRecords.h"

#include "Database/Records/Record.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/Signature.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace NmDatabase
{
namespace
{
// One group holding the hashes of one record, the smallest input that gives something to sign.
hash_groups_t Groups(const CmRecord& record)
{
    return {Signatures::CalculateRecordHashes(record, Signatures::SigningAlgorithm::SHA2)};
}

// Five bytes of data over the ticks 1000 to 2000. Each call builds an equal record, so one can be
// signed while another sits in the holder.
CmRecord Media()
{
    const std::string data = "frame";
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(1000),
                                        NmTimeStamp::CmTimeStamp::FromTicks(2000), 7, data.size(),
                                        reinterpret_cast<const uint8_t*>(data.data())});
}

class TableSignatureRecordsTest : public ::testing::Test
{
protected:
    // Generated anew before each test; a default-constructed one cannot sign, which the failure
    // case uses.
    Signatures::CmCertificate certificate;
    void SetUp() override { certificate.Generate("camera", Signatures::CertificateAlgorithm::ECDSA); }
};

TEST_F(TableSignatureRecordsTest, AProvisionalSignatureReplacesTheHoldersRecordAndVerifies)
{
    const CmRecord media = Media();
    SmRecordRequest holder;
    // The holder owns this record through a plain pointer, and the signing deletes it.
    holder.m_record = new CmRecord(Media());
    SignTableRecordData(holder, Signatures::SigningAlgorithm::SHA2, Groups(media), certificate);
    ASSERT_NE(nullptr, holder.m_record);
    // Takes over the new record, so the holder's pointer can be overwritten further down without a
    // leak.
    const std::unique_ptr<CmRecord> record(holder.m_record);
    const auto signature = Signatures::CmSignature::CreateFromRecord(*record);
    EXPECT_TRUE(signature->VerifySignature());
    EXPECT_TRUE(signature->HasInitialHash("Unwritten!"));
    EXPECT_FALSE(signature->IsFinal());
    EXPECT_EQ(Signatures::SigningAlgorithm::SHA2, signature->GetSigningAlgorithm());

    // A failing signing leaves the holder's record where it was.
    CmRecord* const before = holder.m_record = new CmRecord(Media());
    EXPECT_THROW(
        SignTableRecordData(holder, Signatures::SigningAlgorithm::SHA2, Groups(media), Signatures::CmCertificate()),
        std::logic_error);
    // The same pointer, not just an equal record: nothing was deleted or replaced.
    EXPECT_EQ(before, holder.m_record);
    delete holder.m_record;
}

TEST_F(TableSignatureRecordsTest, ChainedSignaturesKeepTheirInitialHashAndFinalFlag)
{
    const CmRecord media = Media();
    struct Case
    {
        std::string initialHash;
        bool isFinal;
        std::string expectedInitialHash;
    };
    // An empty initial hash is replaced by "InitialHash", while "previous" is kept as it is.
    for (const Case& c : std::vector<Case>{{"", false, "InitialHash"}, {"previous", true, "previous"}})
    {
        const SmSignedTableRecord signed_ = SignTableRecordDataWithInitialHash(
            Signatures::SigningAlgorithm::SHA2, c.initialHash, Groups(media), c.isFinal, certificate);
        ASSERT_NE(nullptr, signed_.m_record);
        const auto signature = Signatures::CmSignature::CreateFromRecord(*signed_.m_record);
        EXPECT_TRUE(signature->VerifySignature()) << c.initialHash;
        EXPECT_TRUE(signature->HasInitialHash(c.expectedInitialHash)) << c.initialHash;
        EXPECT_EQ(c.isFinal, signature->IsFinal()) << c.initialHash;
        std::string hash;
        // The returned text equals the hash computed from the record read back, so a chain can be
        // continued from either.
        EXPECT_EQ(signature->ComputeHash(hash), signed_.m_signature) << "the text the next signature chains to";
    }
}
} // namespace
} // namespace NmDatabase
