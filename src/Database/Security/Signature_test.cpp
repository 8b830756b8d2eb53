/*
 * Checks that signatures over record hashes keep their meaning through signing, writing, loading
 * and verifying, with the answers of a Python codec script as a second opinion on the stored form.
 * Several tests start from one signed chain over two records; others load bytes the script made,
 * or build incomplete and damaged signatures by hand. Data runs from a record to its entry hashes,
 * on to the chain hash and the signature, then into bytes and back through the `CreateFrom`
 * functions. Successful signing here shares one generated certificate, and refusals are mostly
 * compared by their exact message text.
 */
#include "Database/Security/Signature.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateTestSupport.h"
#include "Database/Security/SerializationStreams.h"
#include "Database/Security/SignatureRecord.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
using NmSecurityTest::BytesOfHex;
using NmSecurityTest::HexOf;
using NmSecurityTest::ReferenceAnswers;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

// Passed with each list of request lines; the tests match answers to requests by position, so one
// answer per request, in request order, is relied on.
const std::string Codec = "signature_codec.py";

CmTimeStamp Ms(int64_t milliseconds)
{
    return CmTimeStamp(milliseconds);
}

// The description is given a raw pointer into `data`, so the string has to live as long as the
// pointer is used. A literal argument becomes a temporary that ends with the full expression,
// which is why records are built in the same expression.
SmRecordDescription Description(int64_t begin, int64_t end, const std::string& data)
{
    return {Ms(begin), Ms(end), 0, data.size(), reinterpret_cast<const uint8_t*>(data.data())};
}

const CmCertificate& Certificate()
{
    // Generated on the first call and kept for the rest of the process, so every chain in one run
    // is signed with the same key. The lambda lets `Generate` fill an object that is const
    // afterwards.
    static const CmCertificate certificate = []
    {
        CmCertificate made;
        made.Generate("Recorder 3", CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

std::vector<uint8_t> Buffer(const std::string& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string Text(const std::vector<uint8_t>& buffer)
{
    return std::string(buffer.begin(), buffer.end());
}

// Gives the text of the `CmError` that `call` throws. Other exception types pass through and fail
// the test by themselves. A call that throws nothing is recorded as a failure here, so a caller
// that ignores the returned text still proves that something was refused.
std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// Two records of a table, the second grouped, signed as one stretch.
struct SmSignedChain
{
    CmRecord single{Description(1000, 2000, "single record")};
    CmRecord grouped{
        std::vector<SmRecordDescription>{Description(2000, 2500, "sub one"), Description(2500, 3000, "sub two")}};
    CmSignature signature;
    std::string hash;

    // The order matters: the hashes are made with the same selector the signature is set to, and
    // signing comes last because it covers what was set before it. Changing the final flag
    // afterwards makes verification fail until it is set back or the chain is signed again.
    explicit SmSignedChain(uint32_t selector, bool isFinal)
    {
        signature.SetSigningAlgorithm(selector);
        signature.SetInitialHash("PREVIOUS");
        signature.AddHashes({CalculateRecordHashes(single, selector), CalculateRecordHashes(grouped, selector)});
        signature.SetFinal(isFinal);
        signature.Sign(hash, Certificate());
    }
};

TEST(SignatureTest, SignedRecordsReadBackInOtherTools)
{
    // Two rounds cover both selectors and both values of the final flag, though not all four
    // pairings.
    for (const auto& [selector, isFinal] : {std::pair{SigningAlgorithm::MD5, false}, {SigningAlgorithm::SHA2, true}})
    {
        SmSignedChain chain(selector, isFinal);
        const CmRecord stored = chain.signature.GetResult();
        // The stored record spans from the first begin to the last end: 1000-2000, 2000-2500 and
        // 2500-3000 give 1000-3000.
        EXPECT_TRUE(CmTimeSlice(Ms(1000), Ms(3000)) == stored.GetTimeSlice());
        const std::string bytes(reinterpret_cast<const char*>(stored.GetData()), stored.GetSize());
        std::string publicKey;
        chain.signature.GetPublicKeyXML(publicKey, false);
        // 12 is the length of "<public_key>", so the text starts right behind the opening tag.
        const size_t keyStart = publicKey.find("<public_key>") + 12;
        const std::string keyText = publicKey.substr(keyStart, publicKey.find("</public_key>") - keyStart);
        const auto hashOf = [selector](const std::string& data)
        { return CalculateHash(data.data(), data.size(), selector); };
        // The grouped record adds one entry per sub-record and none for itself, so two records
        // give three entries in time order. Each entry hash is recomputed here from the plain
        // data, independently of `CalculateRecordHashes`.
        const std::string expected = "initial=PREVIOUS|hashes=1000,2000," + hashOf("single record") + ";2000,2500," +
                                     hashOf("sub one") + ";2500,3000," + hashOf("sub two") +
                                     "|final=" + (isFinal ? "1" : "0") +
                                     "|kind=2|identity=Recorder 3|public_key=" + keyText +
                                     "|certificate_algorithm=2|algorithm=" + std::to_string(selector) +
                                     "|legacy=|hash=" + chain.hash + "|self_signed=True|verified=True";
        // One comparison of the whole decoded line covers each field, and its last two parts are
        // the script's own verdict on the certificate and the signature.
        EXPECT_EQ(std::vector<std::string>{expected}, ReferenceAnswers({"decode " + HexOf(bytes)}, Codec));
        // The empty predecessor hash ends the bytes.
        EXPECT_EQ(" 0", bytes.substr(bytes.size() - 2));

        const std::unique_ptr<CmSignature> loaded = CmSignature::CreateFromRecord(stored);
        std::string hash;
        EXPECT_EQ(chain.hash, loaded->ComputeHash(hash));
        EXPECT_TRUE(loaded->VerifySignature());
        EXPECT_TRUE(loaded->VerifyRecord(&chain.single));
        EXPECT_TRUE(loaded->VerifyRecord(&chain.grouped));
        EXPECT_TRUE(loaded->HasInitialHash("PREVIOUS"));
        EXPECT_EQ(isFinal, loaded->IsFinal());
    }
}

TEST(SignatureTest, SignaturesOfOtherToolsLoadVerifyAndWriteBackUnchanged)
{
    const std::vector<std::string> answers =
        ReferenceAnswers({"make dsa 1 0", "make dsa 2 1", "make ecdsa 2 0", "make ecdsa 1 1"}, Codec);
    // The loop below runs over the answers, so without this count an empty list would pass without
    // checking anything.
    ASSERT_EQ(4u, answers.size());
    for (const std::string& answer : answers)
    {
        std::istringstream words(answer);
        std::string hex, hash;
        words >> hex >> hash;
        const std::vector<uint8_t> bytes = Buffer(BytesOfHex(hex));
        const std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(bytes);
        std::string computed;
        EXPECT_EQ(hash, signature->ComputeHash(computed));
        EXPECT_TRUE(signature->VerifySignature());
        // The slice begins 5 ms before 1970, so this entry shows that negative times are read with
        // their sign.
        EXPECT_EQ(1u, signature->GetHashes().count(CmTimeSlice(Ms(-5), Ms(10))));
        // Two spaces in a row inside a value must survive: strings are read by their length
        // prefix, so the separator character has no meaning within them.
        EXPECT_EQ("with  two spaces", signature->GetHashes().at(CmTimeSlice(Ms(-5), Ms(10))));
        std::vector<uint8_t> written;
        signature->SerializeToBuffer(written);
        // Writing back must reproduce the input byte for byte, foreign signature included. Both
        // sides are turned into hex so that a mismatch prints readably.
        EXPECT_EQ(HexOf(Text(bytes)), HexOf(Text(written)));
    }
}

TEST(SignatureTest, OlderChainsConvertAndKeepTheirHash)
{
    const std::vector<std::string> requests = {"make3 1 dsa 1", "make3 1 dsa 3",   "make3 2 dsa 3",
                                               "make3 3 dsa 3", "make3 3 ecdsa 3", "make3 3 ecdsa 2"};
    const std::vector<std::string> answers = ReferenceAnswers(requests, Codec);
    ASSERT_EQ(requests.size(), answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
    {
        std::istringstream words(answers[i]);
        std::string hex, rootHash, previousHash;
        words >> hex >> rootHash >> previousHash;
        // The same entry point takes both stored forms and tells them apart by the bytes, so the
        // caller never names the form.
        const std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(Buffer(BytesOfHex(hex)));
        std::string computed;
        EXPECT_EQ(rootHash, signature->ComputeHash(computed)) << requests[i];
        EXPECT_TRUE(signature->VerifySignature()) << requests[i];
        EXPECT_TRUE(signature->IsFinal()) << requests[i];
        // The chain's first initial hash is the one that counts after conversion, even where the
        // older chain had several links.
        EXPECT_TRUE(signature->HasInitialHash("initial 0")) << requests[i];
        // Written in the current form, with the predecessor's hash kept.
        std::vector<uint8_t> written;
        signature->SerializeToBuffer(written);
        const std::string decoded = ReferenceAnswers({"decode " + HexOf(Text(written))}, Codec).at(0);
        // The script writes "-" for a missing predecessor hash, since an empty word would vanish
        // when the answer is split at blanks.
        const std::string legacy = previousHash == "-" ? "" : previousHash;
        // The closing bar ties the match to the whole hash, so a longer hash with the same start
        // would not pass.
        EXPECT_NE(std::string::npos, decoded.find("|legacy=" + legacy + "|hash=" + rootHash + "|")) << decoded;
        EXPECT_NE(std::string::npos, decoded.find("|verified=True")) << decoded;
        // The second load goes through the current format's reader. It finds the same root hash
        // only if the conversion wrote down everything that hash is computed from.
        const std::unique_ptr<CmSignature> again = CmSignature::CreateFromBuffer(written);
        EXPECT_EQ(rootHash, again->ComputeHash(computed)) << requests[i];
    }
}

TEST(SignatureTest, HashesChainAndVerifyByTheirRules)
{
    SmSignedChain chain(SigningAlgorithm::SHA2, false);
    std::string hash;
    // No initial hash and an empty one both hash "InitialHash" first.
    CmSignature fresh;
    fresh.SetSigningAlgorithm(SigningAlgorithm::SHA2);
    EXPECT_EQ(CalculateChainHash({"InitialHash"}, 0, std::nullopt, SigningAlgorithm::SHA2), fresh.ComputeHash(hash));
    fresh.SetInitialHash("");
    EXPECT_TRUE(fresh.HasInitialHash("InitialHash"));

    EXPECT_TRUE(chain.signature.VerifySignature());
    // The final flag is part of what was signed, so flipping it alone breaks the signature
    // although no entry changed. It is put back before the record checks below.
    chain.signature.SetFinal(true);
    EXPECT_FALSE(chain.signature.VerifySignature());
    chain.signature.SetFinal(false);

    // Sub-records found by the zero-length slice at their begin.
    CmSignature byBegin;
    byBegin.SetSigningAlgorithm(SigningAlgorithm::SHA2);
    // The entries become 2000-2000 and 2500-2500 with their hashes unchanged. An exact lookup of
    // 2000-2500 finds neither, so `VerifyRecord` can succeed only through the begin time.
    std::list<SmTimeRangeEntry> entries;
    for (const SmTimeRangeEntry& entry : CalculateRecordHashes(chain.grouped, SigningAlgorithm::SHA2))
        entries.push_back({CmTimeSlice(entry.slice.GetBegin(), entry.slice.GetBegin()), entry.hash});
    byBegin.AddHashes({entries});
    const CmRecord absent(Description(5000, 6000, "absent"));
    // Same slices as the grouped record, but the second sub-record's data differs in letter case:
    // one matching sub-record must not be enough for the whole record.
    const CmRecord altered(
        std::vector<SmRecordDescription>{Description(2000, 2500, "sub one"), Description(2500, 3000, "sub TWO")});
    const std::vector<std::tuple<const CmSignature*, const CmRecord*, bool>> records = {
        {&chain.signature, &chain.single, true},
        {&chain.signature, &absent, false},
        {&chain.signature, &altered, false},
        {&byBegin, &chain.grouped, true},
        {&byBegin, &chain.single, false}};
    for (const auto& [signature, record, valid] : records)
        EXPECT_EQ(valid, signature->VerifyRecord(record));
    // A null record is an error when verifying, while removing the hashes of a null record,
    // further down, just removes nothing and returns 0.
    EXPECT_EQ("Invalid NULL argument given!", MessageOf([&] { chain.signature.VerifyRecord(nullptr); }));

    // The count tells how many entries went: one for the single record, then none because it is
    // already gone. The grouped record below counts two, again found by their begin times.
    EXPECT_EQ(1u, chain.signature.RemoveRecordHashes(&chain.single));
    EXPECT_EQ(0u, chain.signature.RemoveRecordHashes(&chain.single));
    EXPECT_EQ(2u, byBegin.RemoveRecordHashes(&chain.grouped));
    EXPECT_EQ(0u, byBegin.RemoveRecordHashes(nullptr));

    CmSignature subset;
    subset.SetSigningAlgorithm(SigningAlgorithm::SHA2);
    // The single record's entry was removed above, so these two slices are everything the chain
    // still holds. Excluding both adds 0 entries; excluding only 2000-2500 adds the one at
    // 2500-3000.
    const CmSignature::SliceSet all = {CmTimeSlice(Ms(2000), Ms(2500)), CmTimeSlice(Ms(2500), Ms(3000))};
    EXPECT_EQ(0u, subset.AddHashesExcept(chain.signature, all));
    EXPECT_EQ(1u, subset.AddHashesExcept(chain.signature, {CmTimeSlice(Ms(2000), Ms(2500))}));
    EXPECT_EQ(1u, subset.GetHashes().count(CmTimeSlice(Ms(2500), Ms(3000))));
}

TEST(SignatureTest, SignatureRecordsLoadSignedAndNameTheHashTheNextOneStartsFrom)
{
    for (const bool isFinal : {false, true})
    {
        SCOPED_TRACE(isFinal);
        const SmSignedChain chain(SigningAlgorithm::SHA2, isFinal);
        // Builds in one call what `SmSignedChain` does step by step, from the same inputs, so the
        // two can be compared below.
        const SmSignatureRecord built =
            BuildSignatureRecord(SigningAlgorithm::SHA2, "PREVIOUS",
                                 {CalculateRecordHashes(chain.single, SigningAlgorithm::SHA2),
                                  CalculateRecordHashes(chain.grouped, SigningAlgorithm::SHA2)},
                                 isFinal, Certificate());
        const auto read = CmSignature::CreateFromRecord(built.record);
        EXPECT_TRUE(read->VerifySignature());
        EXPECT_TRUE(read->HasInitialHash("PREVIOUS"));
        EXPECT_EQ(isFinal, read->IsFinal());
        // The two signatures were made separately, yet the hashes agree, so the chain hash depends
        // on the signed content and not on the signature bytes.
        EXPECT_EQ(chain.hash, built.lastHash);
        EXPECT_EQ(chain.signature.GetHashes(), read->GetHashes());
        EXPECT_EQ(CmTimeSlice(Ms(1000), Ms(3000)), built.record.GetTimeSlice());
    }
}

TEST(SignatureTest, IncompleteSignaturesAreNotWritten)
{
    CmSignature empty;
    CmSignature unsigned_;
    // With one entry the check for hashes passes and the missing signature is reported. `empty`
    // lacks both, and its message shows that the hashes are checked first.
    unsigned_.AddHashes({{{CmTimeSlice(Ms(1), Ms(2)), "h"}}});
    std::vector<uint8_t> buffer;
    std::string output;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { empty.GetResult(); }, "Error serializing signature: No hashes"},
        {[&] { unsigned_.GetResult(); }, "Error serializing signature: Signature is empty"},
        {[&] { unsigned_.SerializeToBuffer(buffer); }, "Error serializing signature: Signature is empty"},
        {[&] { unsigned_.VerifySignature(); }, "Signature: Public key certificate is empty"},
        {[&] { unsigned_.GetPublicKeyXML(output, true); }, "Signature: Public key certificate is empty"}};
    for (const auto& [call, message] : cases)
        EXPECT_EQ(message, MessageOf(call));
    // Signing with a certificate that was never generated ends in a `std::logic_error`, so it is
    // checked by type and not through the message table.
    EXPECT_THROW(unsigned_.Sign(output, CmCertificate()), std::logic_error);
}

TEST(SignatureTest, DamagedBytesAreRefusedAndLeaveTheSignature)
{
    SmSignedChain chain(SigningAlgorithm::SHA2, false);
    std::vector<uint8_t> good;
    chain.signature.SerializeToBuffer(good);
    const std::string bytes = Text(good);
    // The cases below show what the two numbers do: changing the first gives "Unexpected version",
    // changing the second "Wrong serialization version".
    const std::string head = "Quelmark-Signature 1 1";
    const std::string prefix = "Signature serializer error:";
    // Where the hash entries begin: after the initial hash.
    const std::string entries = head + " 8 PREVIOUS";
    // The damaged texts are written by hand from this prefix. If the writer's real output began
    // differently, they would fail for other reasons than the ones listed.
    ASSERT_EQ(0u, bytes.find(entries));
    // The 8 is the length of "PREVIOUS": "8 PREV" leaves 4 of 8 bytes, and "8 PREVIOUSX" has an X
    // where the separating space belongs. A doubled space makes an empty token, which has no
    // digits. Twenty nines exceed 64 bits and fail as an integer, while seventeen nines still
    // parse and are refused only as a time.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Shorter than the magic: read as the older form, which runs out.
        {head.substr(0, 10), "Buffer overflow"},
        {"Foreign-Mark-Signature 1 1 0", prefix + "invalid stoll argument"},
        {"-1 ", prefix + "No signature in buffer"},
        {"Quelmark-Signature 2 1", prefix + "Unexpected version:2"},
        {"Quelmark-Signature 1 2", prefix + "Wrong serialization version"},
        {"Quelmark-Signature 1 1 8 PREV", "trying to read past buffer"},
        {"Quelmark-Signature 1 1 99999999999 PREVIOUS", "trying to read past buffer"},
        {"Quelmark-Signature 1 1 8 PREVIOUS", "Buffer overflow"},
        {"Quelmark-Signature 1 1 8 PREVIOUS x1", prefix + "invalid stoll argument"},
        {"Quelmark-Signature 1 1 8 PREVIOUS 99999999999999999999", prefix + "stoll argument out of range"},
        {"Quelmark-Signature 1 1  8 PREVIOUS", prefix + "invalid stoll argument"},
        {"Quelmark-Signature 1 1 8 PREVIOUSX 1", prefix + "Separator not as expected"},
        {entries + " 1 99999999999999999 2 1 h",
         "Error initializing time stamp. Invalid number of milliseconds given!"},
        {bytes.substr(0, bytes.size() - 40), ""},
        {bytes.substr(0, bytes.find(" 2 1 ", bytes.size() - 300)) + " 7 1", prefix + " Unknown signature algorithm"},
        {bytes.substr(0, bytes.size() - 4) + " 0 0", prefix + "Unsupported value of hashing algorithm"}};
    for (const auto& [text, message] : cases)
    {
        const std::string error = MessageOf([&] { chain.signature.LoadFromBuffer(Buffer(text)); });
        // An empty message stands for the case cut 40 bytes before the end, where no particular
        // text is required; `MessageOf` has still insisted on an error.
        if (!message.empty())
        {
            EXPECT_EQ(message, error) << text;
        }
        std::string hash;
        // The same object takes every damaged buffer in turn and must keep its old hash each time,
        // so a load may replace the contents only once reading has succeeded.
        EXPECT_EQ(chain.hash, chain.signature.ComputeHash(hash)) << text;
    }
}

TEST(SignatureTest, StreamsTakeRunsOfBytesAndNeverWritePastTheirBuffer)
{
    const std::string run = "run of bytes";
    OutputStreamCounter counter;
    counter.WriteByte('>');
    counter.WriteBytes(run);
    // 12 bytes of the run and the single ">" make 13.
    EXPECT_EQ(run.size() + 1, counter.GetCount());
    // The stream is told of 6 of the 8 bytes; the last two dots are guards that show any write
    // past the limit.
    std::vector<uint8_t> buffer(8, '.');
    BufferOutputStream stream(buffer.data(), 6);
    stream.WriteByte('>');
    EXPECT_EQ("Buffer overflow", MessageOf([&] { stream.WriteBytes(run); }));
    // After ">" there is room for five bytes, so "run o" is written before the overflow is thrown.
    // A failed write thus leaves its beginning in the buffer, and the two guard dots are
    // untouched.
    EXPECT_EQ(">run o..", Text(buffer));
}

TEST(SignatureTest, SubMillisecondTimesAreLostInTheStoredForm)
{
    SmSignedChain chain(SigningAlgorithm::MD5, false);
    // One tick past 4000 ms and five ticks past 4001 ms, both finer than the stored form can hold.
    const CmTimeSlice fine(CmTimeStamp::FromTicks(Ms(4000).GetTicks() + 1),
                           CmTimeStamp::FromTicks(Ms(4001).GetTicks() + 5));
    chain.signature.AddHashes({{{fine, "fine"}}});
    // The chain was signed when it was built; the added entry changes its content, so it is signed
    // again before it is written.
    chain.signature.Sign(chain.hash, Certificate());
    const std::unique_ptr<CmSignature> loaded = CmSignature::CreateFromRecord(chain.signature.GetResult());
    // The fine slice is no longer a key after loading, and the entry is found at 4000-4001
    // instead. Code that looks up hashes by slice has to expect this shift.
    EXPECT_EQ(0u, loaded->GetHashes().count(fine));
    EXPECT_EQ("fine", loaded->GetHashes().at(CmTimeSlice(Ms(4000), Ms(4001))));
}
} // namespace
} // namespace NmDatabase::Signatures
