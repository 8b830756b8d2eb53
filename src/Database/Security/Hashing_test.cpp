/*
 * Checks the hashing functions against sources independent of them: published vector files, the
 * answers of ReferenceAnswers and the Crypto++ library. Single buffers are tied to known digests
 * first; record hashes are then compared with CalculateHash, so they lean on that check. Other
 * tests cover refused selectors, the incremental interface and the letter case of the texts. The
 * tests share no state, but they need the vector directory and whatever ReferenceAnswers relies on
 * to be present.
 */
#include "Database/Security/Hashing.h"

#include "Database/Records/Record.h"
#include "Database/Security/CertificateTestSupport.h"
#include "Database/Security/MD5Hashing.h"
#include "Database/Security/SHA256Hashing.h"

#include "Primitives/Common/Hex.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
using NmSecurityTest::BytesOfHex;
using NmSecurityTest::HexOf;
using NmSecurityTest::ReferenceAnswers;

const std::string VectorDirectory = "/usr/lib/python3/dist-packages/cryptography_vectors/hashes/";

// The (message, digest) pairs of a vector file; "Len = 0" entries carry a placeholder byte.
std::vector<std::pair<std::string, std::string>> Vectors(const std::string& path)
{
    std::ifstream file(VectorDirectory + path);
    // A missing file is reported but does not stop the helper; it returns an empty list, which the
    // calling test reports as well.
    EXPECT_TRUE(file.is_open()) << path;
    std::vector<std::pair<std::string, std::string>> vectors;
    std::map<std::string, std::string> entry;
    for (std::string line; std::getline(file, line);)
    {
        // getline strips only the line feed, so a file with CRLF endings would otherwise leave a
        // carriage return at the end of each value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines without " = ", such as blank ones, are skipped. Other names are stored under their
        // own key and do no harm, as only Len, Msg and MD are read.
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos)
            continue;
        entry[line.substr(0, equals)] = line.substr(equals + 3);
        // The digest line closes an entry, so Len and Msg must come before it in the file.
        if (line.rfind("MD = ", 0) == 0)
        {
            const std::string message = entry["Len"] == "0" ? "" : BytesOfHex(entry["Msg"]);
            vectors.emplace_back(message, entry["MD"]);
            // Without this, a later entry lacking a Len or Msg line would silently take over the
            // previous one's value.
            entry.clear();
        }
    }
    return vectors;
}

std::string Upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(HashingTest, DigestsMatchTheKnownAnswers)
{
    // The flag tells whether the expected digest must be raised to upper case: SHA-256 texts are
    // upper case, while MD5 texts are compared exactly as the file has them.
    const std::vector<std::tuple<std::string, uint32_t, bool>> files = {
        {"MD5/rfc-1321.txt", SigningAlgorithm::MD5, false},
        {"SHA2/SHA256ShortMsg.rsp", SigningAlgorithm::SHA2, true},
        {"SHA2/SHA256LongMsg.rsp", SigningAlgorithm::SHA2, true}};
    for (const auto& [path, selector, upper] : files)
    {
        const auto vectors = Vectors(path);
        EXPECT_FALSE(vectors.empty()) << path;
        for (const auto& [message, digest] : vectors)
            EXPECT_EQ(upper ? Upper(digest) : digest, CalculateHash(message.data(), message.size(), selector))
                << path << " " << message.size();
    }
}

TEST(HashingTest, PairsAndChainsHashTheirConcatenation)
{
    struct SmCase
    {
        std::string concatenation;
        std::string actual;
    };
    std::vector<std::pair<uint32_t, std::string>> selectors = {{SigningAlgorithm::MD5, "md5"},
                                                               {SigningAlgorithm::SHA2, "sha256"}};
    std::vector<SmCase> cases;
    std::vector<std::string> requests;
    for (const auto& [selector, name] : selectors)
    {
        const std::vector<std::string> texts = {"4D3F", "", "a1b2c3"};
        // The two adjacent literals join into "identityMIIBtz+/=", the bytes the pair should hash
        // as.
        cases.push_back({"identity"
                         "MIIBtz+/=",
                         CalculateHashOfPair("identity", "MIIBtz+/=", selector)});
        cases.push_back({"", CalculateHashOfPair("", "", selector)});
        // The empty text in the middle adds nothing, and with no trailing text the flag byte ends
        // the input.
        cases.push_back(
            {"4D3Fa1b2c3" + std::string(1, '\xFF'), CalculateChainHash(texts, 0xFF, std::nullopt, selector)});
        // The zero byte is built with a count because a "\0" literal would convert to an empty
        // string and drop the flag.
        cases.push_back({"4D3Fa1b2c3" + std::string(1, '\0') + "prev",
                         CalculateChainHash(texts, 0x00, std::string("prev"), selector)});
        // An empty trailing text is no trailing text.
        cases.push_back({std::string(1, '\0'), CalculateChainHash({}, 0x00, std::string(), selector)});
        // Starting at requests.size() adds only the cases of the current selector: indices 0 to 4
        // are asked as md5, 5 to 9 as sha256. Request and case therefore keep the same index.
        for (size_t i = requests.size(); i < cases.size(); ++i)
            requests.push_back("hash " + name + " " + HexOf(cases[i].concatenation));
    }
    const std::vector<std::string> answers = ReferenceAnswers(requests);
    // Must stop the test on a mismatch, since the loop below indexes the answers by case number.
    ASSERT_EQ(cases.size(), answers.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].actual) << requests[i];
}

TEST(HashingTest, SelectorsOutsideTheAlgorithmsAreRefusedBeforeHashing)
{
    // 3 is the first value above SHA2 and 0xFFFFFFFF the largest, so both ends of the unsupported
    // range are tried.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {SigningAlgorithm::None, "Cannot calculate hash with the hash algorithm NONE"},
        {3, "Unsupported value of hashing algorithm"},
        {0xFFFFFFFF, "Unsupported value of hashing algorithm"}};
    CmRecord record(16, 16);
    for (const auto& [selector, message] : cases)
    {
        // Each entry point is called with otherwise ordinary arguments, so the expected message
        // can only come from the selector check.
        const std::vector<std::function<void()>> calls = {[&] { CreateHashingAlgorithm(selector); },
                                                          [&] { CalculateHash("x", 1, selector); },
                                                          [&] { CalculateHashOfPair("a", "b", selector); },
                                                          [&] { CalculateChainHash({"a"}, 0, std::nullopt, selector); },
                                                          [&] { CalculateRecordHashes(record, selector); }};
        for (const auto& call : calls)
        {
            try
            {
                call();
                // Reached only when the call returned normally; an exception of a type other than
                // std::logic_error escapes the handler and fails the test too.
                ADD_FAILURE() << "selector " << selector << " accepted";
            }
            catch (const std::logic_error& error)
            {
                EXPECT_EQ(message, error.what());
            }
        }
    }
}

TEST(HashingTest, IncrementalHashersStartOverWithCalculate)
{
    CmMD5Hashing md5;
    CmSHA256Hashing sha;
    for (ImHashingAlgorithm* hasher : std::vector<ImHashingAlgorithm*>{&md5, &sha})
    {
        std::string whole;
        std::string pieces;
        std::string calculated;
        hasher->Calculate(whole, "abcdef", 6);
        // Feeding "abc" and then "def" must equal "abcdef" in one go: how the input is cut may not
        // affect the digest.
        hasher->Restart();
        hasher->Update("abc", 3);
        hasher->Update("def", 3);
        hasher->Final(pieces);
        EXPECT_EQ(whole, pieces);
        // A computation in progress is discarded by Calculate.
        hasher->Restart();
        hasher->Update("zzz", 3);
        EXPECT_EQ(whole, hasher->Calculate(calculated, "abcdef", 6));
    }
    std::string empty;
    // A null pointer is passed with length 0 on purpose: empty input has a digest of its own and
    // no byte may be read. The literals also pin the letter case of each algorithm.
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", md5.Calculate(empty, nullptr, 0));
    EXPECT_EQ("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855", sha.Calculate(empty, nullptr, 0));
}

// The description carries the address of the caller's buffer, so it must be used while that string
// lives. The temporary "" below lasts until the record's constructor has returned.
SmRecordDescription Description(uint64_t begin, uint64_t end, const std::string& data)
{
    return {NmTimeStamp::CmTimeStamp::FromTicks(begin), NmTimeStamp::CmTimeStamp::FromTicks(end), 7, data.size(),
            reinterpret_cast<const uint8_t*>(data.data())};
}

TEST(HashingTest, RecordsHashTheirDataAreasOnly)
{
    const std::string first = "first sub-record";
    const std::string second(5000, 's');
    const std::string plain = "a record without sub-records";
    // The sub-records meet at 150 and differ in length, so swapped entries or a wrong slice would
    // show.
    const CmRecord grouped(
        std::vector<SmRecordDescription>{Description(100, 150, first), Description(150, 400, second)});
    const CmRecord single(Description(10, 20, plain));
    const CmRecord empty(Description(30, 40, ""));

    struct SmCase
    {
        const CmRecord* record;
        std::vector<std::pair<NmTimeStamp::CmTimeSlice, std::string>> expected;
    };
    const auto slice = [](uint64_t begin, uint64_t end)
    {
        return NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                        NmTimeStamp::CmTimeStamp::FromTicks(end));
    };
    const std::vector<SmCase> cases = {{&grouped, {{slice(100, 150), first}, {slice(150, 400), second}}},
                                       {&single, {{slice(10, 20), plain}}},
                                       {&empty, {{slice(30, 40), ""}}}};
    for (const uint32_t selector : {SigningAlgorithm::MD5, SigningAlgorithm::SHA2})
    {
        for (const SmCase& entry : cases)
        {
            const std::list<SmTimeRangeEntry> hashes = CalculateRecordHashes(*entry.record, selector);
            // A fatal check, because the loop below advances the iterator once per expected entry
            // and would run past a shorter list.
            ASSERT_EQ(entry.expected.size(), hashes.size());
            auto hash = hashes.begin();
            for (const auto& [expectedSlice, data] : entry.expected)
            {
                EXPECT_TRUE(expectedSlice == hash->slice);
                EXPECT_EQ(CalculateHash(data.data(), data.size(), selector), hash->hash);
                ++hash;
            }
        }
    }
}
// The hash texts and the hex helper they are rendered by against the library's own hex encoder,
// over random bytes of every length up to a few blocks; the incremental hasher too.
TEST(HashingTest, HexTextsAreTheLibraryEncodersOverRandomBytes)
{
    const auto encoded = [](const void* data, size_t size)
    {
        std::string hex;
        // The source pumps all its input during construction and the filters own what is attached
        // to them, so `hex` is complete afterwards and nothing needs deleting. The last flag
        // selects upper case.
        CryptoPP::ArraySource(static_cast<const CryptoPP::byte*>(data), size, true,
                              new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
        return hex;
    };
    // The fixed seed makes a failing length reproducible.
    std::mt19937 random(29);
    CmSHA256Hashing incremental;
    // Lengths 0 to 199 cross the 64-byte block limits and the points where SHA-256 padding needs
    // another block, such as 55 to 56.
    for (size_t size = 0; size < 200; ++size)
    {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        EXPECT_EQ(encoded(bytes.data(), bytes.size()),
                  NmCommon::ToHex(bytes.data(), bytes.size(), NmCommon::EmHexLetters::upper));

        CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
        CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(bytes.data()), size);
        // Starts non-empty so that a Calculate which appended instead of replacing would fail.
        std::string text = "not empty";
        EXPECT_EQ(encoded(digest, sizeof(digest)), CmSHA256Hashing().Calculate(text, bytes.data(), size));
        // No Restart between rounds: this holds the SHA-256 hasher to being ready for a new
        // message after Final. A size of 7 is fed as 3 and 4 bytes, a size of 1 as 0 and 1.
        incremental.Update(bytes.data(), size / 2);
        incremental.Update(bytes.data() + size / 2, size - size / 2);
        EXPECT_EQ(encoded(digest, sizeof(digest)), incremental.Final(text));
    }
}
} // namespace
} // namespace NmDatabase::Signatures
