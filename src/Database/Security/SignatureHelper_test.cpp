/*
 * Builds a small chain of signed records in memory and plays exports of it through the helper,
 * comparing the error text or the certificate file with what is expected. The fixture's
 * constructor prepares six records and three linked signatures; Export pairs record numbers with
 * the signature that covers them, and RunVerified feeds those pairs to a helper in the order an
 * export needs. Tests for broken exports swap in signatures or records made to fail in one
 * respect. The helper carries state from pair to pair, so the order of the pairs is part of what
 * is tested.
 */
#include "Database/Security/SignatureHelper.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace NmDatabase::ExportDatabase
{
namespace
{
using NmTimeStamp::CmTimeStamp;
using Signatures::CmCertificate;
using Signatures::CmSignature;

const CmCertificate& Signer(int which)
{
    // Made once and shared by the tests: a generated key differs from run to run, so a certificate
    // made anew for each call would not match the signatures the fixture has already made with it.
    static const std::vector<CmCertificate> certificates = []
    {
        std::vector<CmCertificate> made(2);
        made[0].Generate("Recorder A", Signatures::CertificateAlgorithm::ECDSA);
        made[1].Generate("Recorder B", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificates[static_cast<size_t>(which)];
}

// The slice covers one second to its last millisecond, so records of successive seconds do not
// overlap and get separate hash entries. Second 5 gives 5000 to 5999.
CmRecord Record(int64_t second, const std::string& data)
{
    const SmRecordDescription description{CmTimeStamp(second * 1000), CmTimeStamp(second * 1000 + 999), 0, data.size(),
                                          reinterpret_cast<const uint8_t*>(data.data())};
    return CmRecord(description);
}

struct SmExported
{
    // Borrowed: the record must outlive the row. It points into m_records or at a local record of
    // the test.
    const CmRecord* record;
    std::vector<uint8_t> signature;
};

// A table's chain of three signatures over two records each, the last one final.
class SignatureHelperTest : public ::testing::Test
{
protected:
    // The records must be complete before the first call of Sign, which looks them up by number.
    // `previous` starts empty, which begins the chain, and each call leaves in it the hash that
    // the next signature starts from.
    SignatureHelperTest()
    {
        for (int i = 0; i < 6; ++i)
            m_records.push_back(Record(1'700'000'000 + i, "record " + std::to_string(i)));
        std::string previous;
        for (int i = 0; i < 3; ++i)
            m_signatures.push_back(Sign(i, previous, i == 2, 0));
    }

    // Signature `index` over its two records, chained to `previous` (which becomes its hash).
    std::vector<uint8_t> Sign(int index, std::string& previous, bool isFinal, int signer)
    {
        CmSignature signature;
        signature.SetSigningAlgorithm(Signatures::SigningAlgorithm::SHA2);
        signature.SetInitialHash(previous);
        for (int i = 2 * index; i < 2 * index + 2; ++i)
            signature.AddHashes({Signatures::CalculateRecordHashes(m_records[static_cast<size_t>(i)],
                                                                   Signatures::SigningAlgorithm::SHA2)});
        // Hashes and the final mark are set before signing, because signing hashes the data as it
        // stands at that moment. `previous` went in as the initial hash above and is overwritten
        // here with this signature's own hash.
        signature.SetFinal(isFinal);
        signature.Sign(previous, Signer(signer));
        std::vector<uint8_t> bytes;
        signature.SerializeToBuffer(bytes);
        return bytes;
    }

    // Integer division finds the signature: records 2 and 3 both get signature 1. Leaving out a
    // number leaves that record's hash unconsumed in its signature.
    std::vector<SmExported> Export(const std::vector<int>& indexes) const
    {
        std::vector<SmExported> exported;
        for (const int i : indexes)
            exported.push_back({&m_records[static_cast<size_t>(i)], m_signatures[static_cast<size_t>(i / 2)]});
        return exported;
    }

    // The verified export; returns the number of signatures read.
    int RunVerified(CmSignatureHelper& helper, const std::vector<SmExported>& exported, bool strict) const
    {
        int read = 0;
        for (const SmExported& item : exported)
        {
            // Two rows with the same signature bytes enter this block once, which is why six
            // records give three reads.
            if (helper.IsNewSignature(item.signature))
            {
                ++read;
                std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(item.signature);
                // Verification comes first because it compares with the state left by the
                // signature before; SetSignature then replaces that state. In the other order the
                // new signature would be measured against itself.
                helper.VerifySignature(*signature);
                helper.SetSignature(std::move(signature), item.signature, strict);
                if (!helper.IsCertificateWritten())
                    helper.WritePublicKeyCertificateFile(m_directory.Path().string());
            }
            // Outside the block, since a record is checked against the current signature whether
            // or not that signature has just changed.
            helper.VerifyRecord(*item.record);
        }
        return read;
    }

    // Returns the text of the first error, or an empty text when the export passes. The helper is
    // new for each call, so it writes the certificate file again and needs the name to be free in
    // the directory.
    std::string ErrorOf(const std::vector<SmExported>& exported, bool strict) const
    {
        CmSignatureHelper helper;
        try
        {
            RunVerified(helper, exported, strict);
        }
        catch (const NmError::CmError& error)
        {
            return error.GetMessage();
        }
        return {};
    }

    std::vector<CmRecord> m_records;
    std::vector<std::vector<uint8_t>> m_signatures;
    NmTestSupport::CmTempDirectory m_directory;
};

TEST_F(SignatureHelperTest, AVerifiedExportReadsEachSignatureOnceAndWritesItsCertificate)
{
    CmSignatureHelper helper;
    EXPECT_EQ(3, RunVerified(helper, Export({0, 1, 2, 3, 4, 5}), true));
    EXPECT_TRUE(helper.IsCertificateWritten());
    // The last signature read was final, so no following hash is expected.
    EXPECT_TRUE(helper.GetExpectedInitialHash().empty());

    const std::string path = m_directory / "Public Key Certificate.xml";
    const std::string script = "import sys, xml.etree.ElementTree as E\n"
                               "r = E.parse(sys.argv[1]).getroot()\n"
                               "print(r.tag, r.find('identity').text, r.find('public_key').text)\n";
    std::string expected;
    Signer(0).GetPublicKeyCertificate()->GetPublicKeyXML(expected, true);
    // The tag `<public_key>` is 12 characters long, so adding 12 moves from the start of the tag
    // to the start of its text.
    const size_t start = expected.find("<public_key>") + 12;
    EXPECT_EQ("public_key_certificate Recorder A " + expected.substr(start, expected.find("</public_key>") - start) +
                  "\n",
              NmTestSupport::CommandOutput("/usr/bin/python3 -c " + NmTestSupport::ShellQuoted(script) + " " +
                                           NmTestSupport::ShellQuoted(path)));
}

TEST_F(SignatureHelperTest, ExportsThatBreakTheChainFail)
{
    // The message about an altered record holds local time, so the zone is fixed: 1'700'000'003 is
    // 22:13:23 UTC and reads 23:13:23+01:00 in Berlin in November.
    const NmTestSupport::CmScopedTimeZone zone("Europe/Berlin");
    // The second signature, linked correctly but made with another certificate.
    std::string first;
    // Recomputing the hash of the stored first signature gives the text its successor must start
    // from. With the link right, the other key is the one thing left to fail.
    CmSignature::CreateFromBuffer(m_signatures[0])->ComputeHash(first);
    const std::vector<uint8_t> otherKey = Sign(1, first, false, 1);
    std::string unlinkedHash = "not the first";
    const std::vector<uint8_t> unlinked = Sign(1, unlinkedHash, false, 0);
    std::string afterFinalHash = "anything";
    const std::vector<uint8_t> afterFinal = Sign(0, afterFinalHash, false, 0);
    // Same second as record 3 but other data: its slice finds the entry, and the comparison of the
    // hashes fails.
    const CmRecord altered = Record(1'700'000'003, "record 3 altered");

    struct SmCase
    {
        std::string name;
        std::vector<SmExported> exported;
        bool strict;
        std::string message;
    };
    // In the first case the hash of record 3 is still in the second signature when the third
    // arrives, which strict mode rejects. Records 1 to 4 pass although 0 and 5 are missing: the
    // first signature is exempt, and no later signature arrives to ask about the last one.
    std::vector<SmCase> cases = {{"second record of the middle missing", Export({0, 1, 2, 4, 5}), true,
                                  "Some hashes were not consumed from signature"},
                                 {"tolerated when not strict", Export({0, 1, 2, 4, 5}), false, ""},
                                 {"first and last signatures may miss records", Export({1, 2, 3, 4}), true, ""},
                                 {"unlinked",
                                  {{&m_records[0], m_signatures[0]}, {&m_records[2], unlinked}},
                                  true,
                                  "Verification of signature link failed!"},
                                 {"another key",
                                  {{&m_records[0], m_signatures[0]}, {&m_records[2], otherKey}},
                                  true,
                                  "Verification of signature failed"},
                                 {"a new chain after the final signature",
                                  {{&m_records[4], m_signatures[2]}, {&m_records[0], afterFinal}},
                                  true,
                                  ""},
                                 {"altered record",
                                  {{&m_records[2], m_signatures[1]}, {&altered, m_signatures[1]}},
                                  true,
                                  "Could not verify record at time stamp: 2023-11-14T23:13:23+01:00"}};
    for (const SmCase& entry : cases)
    {
        EXPECT_EQ(entry.message, ErrorOf(entry.exported, entry.strict)) << entry.name;
        // The cases share one directory, and a file left by one would make the next fail for the
        // wrong reason.
        std::filesystem::remove(m_directory / "Public Key Certificate.xml");
    }

    std::vector<uint8_t> tampered = m_signatures[0];
    // One flipped bit can surface while the signature is parsed or while it is verified, depending
    // on where the middle byte falls, so the test asks for some error and not for a certain text.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_NE("", ErrorOf({{&m_records[0], tampered}}, true));
    std::ofstream(m_directory / "Public Key Certificate.xml") << "earlier";
    EXPECT_EQ("Invalid argument, the file already exists", ErrorOf(Export({0}), true));
    // What the name holds is seen by the write itself, a link to nothing included.
    std::filesystem::remove(m_directory / "Public Key Certificate.xml");
    // The link's target does not exist, so a check that follows links would call the name free.
    // The write must still refuse it and leave the link in place.
    std::filesystem::create_symlink("elsewhere", m_directory / "Public Key Certificate.xml");
    EXPECT_EQ("Invalid argument, the file already exists", ErrorOf(Export({0}), true));
    EXPECT_TRUE(std::filesystem::is_symlink(m_directory / "Public Key Certificate.xml"));
}

TEST_F(SignatureHelperTest, AnUnwrittenSignatureEndsVerificationOfATolerantExport)
{
    // This initial hash is what marks the signature as provisional. Sign overwrites the variable,
    // but the signature has taken the text by then.
    std::string unwrittenHash = "Unwritten!";
    const std::vector<uint8_t> unwritten = Sign(1, unwrittenHash, false, 0);
    const CmRecord altered = Record(1'700'000'003, "not what was signed");
    // The altered record would fail under a signature that is checked, so the run completes only
    // if checking stays off after the second row, even when a regular signature follows in the
    // last.
    const std::vector<SmExported> exported = {{&m_records[0], m_signatures[0]},
                                              {&m_records[2], unwritten},
                                              {&altered, unwritten},
                                              {&altered, m_signatures[2]}};
    // The tolerant export of the export database.
    CmSignatureHelper helper;
    int verified = 0;
    for (const SmExported& item : exported)
    {
        if (helper.IsNewSignature(item.signature))
        {
            std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(item.signature);
            // An unwritten signature is neither verified nor made current; it switches
            // verification off for the rest of the export.
            if (!helper.IsVerificationDisabled() && !CmSignatureHelper::IsUnwritten(*signature))
            {
                helper.VerifySignature(*signature);
                helper.SetSignature(std::move(signature), item.signature, true);
                if (!helper.IsCertificateWritten())
                    helper.WritePublicKeyCertificateFile(m_directory.Path().string());
            }
            else
                helper.SetVerificationDisabled(true);
        }
        // Tested after the signature is handled, so the record that brings the unwritten signature
        // is already skipped.
        if (!helper.IsVerificationDisabled())
            verified += static_cast<int>(helper.VerifyRecord(*item.record));
    }
    // Only record 0 was checked, and it consumed one hash. The last expectation uses bytes that
    // differ from the current signature's, yet they do not count as new while verification is
    // disabled.
    EXPECT_EQ(1, verified);
    EXPECT_TRUE(helper.IsVerificationDisabled());
    EXPECT_FALSE(helper.IsNewSignature(m_signatures[1]));
}

TEST_F(SignatureHelperTest, CertificateFilesNeedASignatureAndADirectory)
{
    const std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(m_signatures[0]);
    // The static form is given a null signature, and the member form runs on a new helper that has
    // accepted none; both must report the same error. The third case has a signature but a
    // directory that was never created.
    const std::vector<std::tuple<std::function<void()>, std::string>> cases = {
        {[&] { CmSignatureHelper::WritePublicKeyCertificateFile(m_directory.Path().string(), nullptr); },
         "Invalid argument, signature is null"},
        {[&] { CmSignatureHelper().WritePublicKeyCertificateFile(m_directory.Path().string()); },
         "Invalid argument, signature is null"},
        {[&] { CmSignatureHelper::WritePublicKeyCertificateFile(m_directory / "missing", signature.get()); },
         "Invalid argument, the directory does not exist"}};
    for (const auto& [call, message] : cases)
    {
        try
        {
            call();
            // Reached when the call returns without an error, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << message;
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_EQ(message, error.GetMessage());
        }
    }
}

TEST_F(SignatureHelperTest, AnEstimateIsTheSizeOfTheRealSignature)
{
    // An ECDSA signature has a fixed length, so the estimate is the size of the real one.
    const std::unique_ptr<CmSignature> made = MakeSignatureForRecord(m_records[0], Signatures::SigningAlgorithm::SHA2);
    // The record is signed with the placeholder initial hash, so the real signature and the
    // estimate describe the same content.
    EXPECT_TRUE(made->HasInitialHash("InitialHash"));
    std::string hash;
    made->Sign(hash, Signer(0));
    std::vector<uint8_t> bytes;
    made->SerializeToBuffer(bytes);
    EXPECT_EQ(bytes.size(), EstimateSignatureSize(m_records[0], Signer(0)));
}
} // namespace
} // namespace NmDatabase::ExportDatabase
