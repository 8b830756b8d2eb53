/*
 * Checks the encryption helper against a separate reference implementation and against its own
 * round trips. Tests collect their cases as request lines, have a Python script answer them all in
 * one run, and compare the answers by position with what the helper gives. Error cases go through
 * small wrappers that turn an expected system error into its message or its location. The shared
 * fixture sets both secrets and holds the scopes for the FIPS mode and the IV, which single tests
 * then change. Keys and data come from a fixed pattern, so every run works on the same bytes.
 */
#include "Database/Crypto/EncryptionHelper.h"

#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/FixedInitializationVector.h"
#include "Platform/FipsMode/FipsMode.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using NmDatabase::CmEncryptionHelper;
using NmDatabase::CryptographicError;

namespace
{
constexpr uint32_t DES = CmEncryptionHelper::AlgorithmDES;
constexpr uint32_t AES = CmEncryptionHelper::AlgorithmAES;

// Must stay at 32 printable characters, and the master password below at 14, or the helper refuses
// the settings and tests fail that have nothing to do with them.
const std::string Passphrase = "0123456789abcdefghijklmnopqrstuv"; // 32 printable characters
const std::string MasterPassword = "Master-Pass-14";

// An empty string becomes "-", because request fields are separated by spaces and an empty field
// would vanish. Reference turns a "-" answer back into an empty string, so comparisons with it
// must do the same to this result.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex.empty() ? "-" : hex;
}

// Repeatable bytes over the whole range, zero bytes and bytes above 0x7F included, so that text
// handling in the wrong place shows up. With seed 2, byte 0 is 34 and byte 8 is (1048 + 34 + 1) &
// 0xFF = 59.
std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
    return bytes;
}

// The answers of testdata/crypto/encryption_reference.py (python's cryptography, first checked
// against the NIST vectors) to one request per line.
std::vector<std::string> Reference(const std::vector<std::string>& requests)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string input = directory / "requests.txt";
    {
        // The inner block closes the stream, which flushes the requests to disk before the script
        // reads them.
        std::ofstream out(input);
        for (const std::string& request : requests)
            out << request << "\n";
    }
    // Starts as a failure, so a run that leaves it unset does not pass for a success.
    int status = -1;
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/crypto/encryption_reference.py").string();
    const std::string output = NmTestSupport::CommandOutput(
        "/usr/bin/python3 -W ignore " + NmTestSupport::ShellQuoted(script) + " < " + NmTestSupport::ShellQuoted(input),
        &status);
    EXPECT_EQ(0, status) << output;
    std::vector<std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line == "-" ? "" : line);
    EXPECT_EQ(requests.size(), answers.size()) << output;
    // The check above does not stop the test. With too few answers the missing ones become empty
    // strings, so callers can index by request without running off the end.
    answers.resize(requests.size());
    return answers;
}

// The message of the system error `call` throws, "no error" when none.
std::string Failure(const std::function<void()>& call)
{
    // Catches the system's errors only, CryptographicError among them. Another exception escapes
    // and gtest reports it as a failure of the test.
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return "no error";
}

// Keeps the function name and drops what follows from " (" on, so the expectations do not depend
// on it.
std::string Location(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetLocation().substr(0, error.GetLocation().find(" ("));
    }
    return "no error";
}

// gtest builds a new fixture for every test, so both secrets are set before a test's body runs,
// and the members live until it has ended.
class EncryptionHelper : public ::testing::Test
{
protected:
    NmTestSupport::CmScopedEnvironmentVariable m_passphrase{"QM_DATABASE_INTERNAL_PASSPHRASE", Passphrase};
    NmTestSupport::CmScopedEnvironmentVariable m_master{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", MasterPassword};
    NmPlatform::CmFipsModeFaultScope m_fips;
    NmDatabase::CmFixedInitializationVectorScope m_iv;
};
} // namespace

TEST_F(EncryptionHelper, PasswordsBecomeKeysOfTheAlgorithmsLength)
{
    const std::string seventy = Pattern(70, 5);
    std::string folded = seventy.substr(0, 32);
    // Works out the expected key for 70 bytes by the folding rule: bytes 32 to 63 land on 0 to 31,
    // and bytes 64 to 69 land on 0 to 5 a second time. A password of more than twice the key
    // length is needed to reach that second round.
    for (size_t i = 32; i < 70; ++i)
    {
        folded[(i - 32) % 32] = static_cast<char>(folded[(i - 32) % 32] ^ seventy[i]);
        if (folded[(i - 32) % 32] == 0)
            folded[(i - 32) % 32] = 'c';
    }
    // The sizes 16, 24 and 32 are kept for AES, but 17 is padded to 32 and not cut to 16. With 33
    // bytes the last one folds onto the first: "A" ^ "C" is 0x41 ^ 0x43 = 0x02, while "A" ^ "A" is
    // zero and so becomes "c".
    const struct
    {
        uint32_t m_algorithm;
        std::string m_password;
        std::string m_key;
    } cases[] = {
        {AES, "", ""},
        {AES, "abc", "abc" + std::string(29, 'a')},
        {AES, std::string(16, 'x'), std::string(16, 'x')},
        {AES, std::string(24, 'y'), std::string(24, 'y')},
        {AES, Pattern(32, 1), Pattern(32, 1)},
        {AES, std::string(17, 'q'), std::string(17, 'q') + std::string(15, 'q')},
        {AES, "A" + std::string(31, 'b') + "C", std::string(1, 'A' ^ 'C') + std::string(31, 'b')},
        {AES, "A" + std::string(31, 'b') + "A", "c" + std::string(31, 'b')}, // a zero byte becomes "c"
        {AES, seventy, folded},
        {DES, "12345678", "12345678"},
        {DES, "ab", "abaaaaaa"},
        {DES, "123456789", std::string(1, '1' ^ '9') + "2345678"},
        {0, "ab", "abaaaaaa"}, // anything but AES is DES's length
    };
    // Compared as hex, so that unprintable key bytes stay readable in a failure message.
    for (const auto& testCase : cases)
        EXPECT_EQ(Hex(testCase.m_key),
                  Hex(CmEncryptionHelper::AdjustPasswordToKeyLength(testCase.m_password, testCase.m_algorithm)))
            << testCase.m_algorithm << " " << Hex(testCase.m_password);
}

TEST_F(EncryptionHelper, RecordsAreCounterModeFromTheKeysFirstBlock)
{
    struct SmCase
    {
        uint32_t m_algorithm;
        std::string m_key;
        std::string m_data;
    };
    std::vector<SmCase> cases;
    // Covers no data, part of a block, one byte either side of AES's 16-byte block, and many
    // blocks; 7 and 15 also fall one short of DES's 8-byte blocks.
    for (const size_t size : {0u, 1u, 7u, 15u, 16u, 17u, 1000u})
    {
        cases.push_back({AES, Pattern(16, 1), Pattern(size, 2)});
        cases.push_back({AES, Pattern(24, 3), Pattern(size, 4)});
        cases.push_back({AES, Pattern(32, 5), Pattern(size, 6)});
        cases.push_back({DES, Pattern(8, 7), Pattern(size, 8)});
    }
    // Counters of all ones wrap to zero after the first block.
    cases.push_back({AES, std::string(16, '\xFF') + Pattern(16, 9), Pattern(100, 10)});
    // 100 bytes are 13 DES blocks, the last one half used, so most of this text is encrypted after
    // the counter has wrapped.
    cases.push_back({DES, std::string(8, '\xFF'), Pattern(100, 11)});
    std::vector<std::string> requests;
    for (const SmCase& testCase : cases)
        requests.push_back("ctr " + std::to_string(testCase.m_algorithm) + " " + Hex(testCase.m_key) + " " +
                           Hex(testCase.m_data));
    // All 30 cases go to the script together, which starts Python once; the answer at an index
    // belongs to the case at that index.
    const std::vector<std::string> expected = Reference(requests);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const SmCase& c = cases[i];
        const auto* data = reinterpret_cast<const uint8_t*>(c.m_data.data());
        const std::string cipher = CmEncryptionHelper::EncryptMediaData(c.m_algorithm, c.m_key, data, c.m_data.size());
        EXPECT_EQ(c.m_data.size(), cipher.size()) << i;
        // An empty cipher text shows as "-" here but as an empty string in the answer, hence the
        // mapping.
        EXPECT_EQ(expected[i], Hex(cipher) == "-" ? "" : Hex(cipher)) << i;
        EXPECT_EQ(c.m_data, CmEncryptionHelper::DecryptMediaData(
                                c.m_key, c.m_algorithm, reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size()))
            << i;
    }

    // Any prefix decrypts alone, and every record of a key starts the same key stream.
    const std::string key = Pattern(32, 12);
    const std::string record = Pattern(1000, 13);
    const std::string cipher =
        CmEncryptionHelper::EncryptMediaData(AES, key, reinterpret_cast<const uint8_t*>(record.data()), record.size());
    EXPECT_EQ(record.substr(0, 100),
              CmEncryptionHelper::DecryptMediaData(key, AES, reinterpret_cast<const uint8_t*>(cipher.data()), 100));
    // Encrypting zeros lays the key stream bare, since 0 ^ k is k. XOR of that stream with the
    // record must then give the record's cipher text, which proves that two calls with one key
    // start at the same counter.
    const std::string zeros(64, '\0');
    const std::string stream =
        CmEncryptionHelper::EncryptMediaData(AES, key, reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size());
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(static_cast<char>(record[i] ^ stream[i]), cipher[i]) << i;
}

TEST_F(EncryptionHelper, RecordErrorsNameTheOperation)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    // An empty key passes the helper's own code with a counter of zeros and is refused only by the
    // cipher's key check.
    const auto encryptEmptyKey = [&] { CmEncryptionHelper::EncryptMediaData(AES, "", data, 4); };
    // A find result of 0 means that the message starts with the prefix; what follows is the
    // library's text, which is not pinned down here.
    EXPECT_EQ(0u, Failure(encryptEmptyKey).find("Error encrypting record. "));
    EXPECT_EQ("NmDatabase::CmEncryptionHelper::EncryptMediaData", Location(encryptEmptyKey));
    // Five bytes, where DES takes eight.
    const auto decryptShortKey = [&] { CmEncryptionHelper::DecryptMediaData("short", DES, data, 4); };
    EXPECT_EQ(0u, Failure(decryptShortKey).find("Error decrypting record. "));
    EXPECT_EQ("NmDatabase::CmEncryptionHelper::DecryptMediaData", Location(decryptShortKey));
    // The key would suit AES, so the algorithm number alone causes the error. Its type shows that
    // the record wrapper did not rewrap it.
    EXPECT_THROW(CmEncryptionHelper::EncryptMediaData(0, std::string(16, 'k'), data, 4), CryptographicError);
    EXPECT_EQ("Invalid value for algorithm: 3",
              Failure([&] { CmEncryptionHelper::DecryptMediaData(std::string(16, 'k'), 3, data, 4); }));
}

TEST_F(EncryptionHelper, AesHexTextsAreGcmUnderTheSha256OfThePassword)
{
    // With a known IV the sealed texts are repeatable and can be compared with the reference digit
    // for digit.
    const std::string iv = Pattern(16, 20);
    NmDatabase::CmFixedInitializationVector::Inject(iv);
    const std::string password = "table password";
    std::vector<std::string> texts = {"", "x", Pattern(15, 21), Pattern(16, 22), Pattern(100, 23)};
    std::vector<std::string> sealed;
    std::vector<std::string> requests;
    for (const std::string& text : texts)
    {
        sealed.push_back(CmEncryptionHelper::EncryptHexEncoded(AES, password, text));
        // Two requests for each text: answer 2 * i is the reference's own sealed text, answer 2 *
        // i + 1 is what the reference gets on opening ours.
        requests.push_back("gcm " + Hex(password) + " " + Hex(iv) + " " + Hex(text));
        requests.push_back("gcmopen " + Hex(password) + " " + sealed.back());
    }
    const std::vector<std::string> reference = Reference(requests);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ(reference[2 * i], sealed[i]) << i;
        EXPECT_EQ(Hex(texts[i]) == "-" ? "" : Hex(texts[i]), reference[2 * i + 1]) << i;
        // 32 digits of IV, then two for each byte of text and of the 16-byte tag: the empty text
        // gives 64 digits, the 100-byte text 264.
        EXPECT_EQ(32 + 2 * (texts[i].size() + 16), sealed[i].size());
        EXPECT_EQ(texts[i], CmEncryptionHelper::DecryptHexEncoded(AES, password, sealed[i]));
    }
    EXPECT_EQ(64u, sealed[0].size());

    // Encrypting writes upper-case digits, but decrypting must take lower-case ones as well.
    std::string lower = sealed[4];
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(texts[4], CmEncryptionHelper::DecryptHexEncodedAES(password, lower));

    std::string flipped = sealed[4];
    // Digit 40 lies past the 32 IV digits and is the first digit of cipher byte 4, so the change
    // hits the cipher text and the tag no longer matches.
    flipped[40] = flipped[40] == '0' ? '1' : '0';
    EXPECT_EQ("Error decrypting: HashVerificationFilter: message hash or MAC not valid",
              Failure([&] { CmEncryptionHelper::DecryptHexEncoded(AES, password, flipped); }));
    // Another password gives another key, which GCM cannot tell from altered data, so the message
    // is the same as for the flipped digit.
    EXPECT_EQ("Error decrypting: HashVerificationFilter: message hash or MAC not valid",
              Failure([&] { CmEncryptionHelper::DecryptHexEncoded(AES, "another password", sealed[4]); }));
    // 32 digits are exactly the IV, the longest text that is still refused for its length.
    const auto ivOnly = [&] { CmEncryptionHelper::DecryptHexEncoded(AES, password, sealed[4].substr(0, 32)); };
    EXPECT_EQ("Error decrypting. IV missing in hex cipher", Failure(ivOnly));
    EXPECT_EQ("NmDatabase::CmEncryptionHelper::DecryptHexEncodedAES", Location(ivOnly));
    EXPECT_EQ("Invalid value for algorithm: 0", Failure([&] { CmEncryptionHelper::EncryptHexEncoded(0, "p", "t"); }));
    EXPECT_EQ("Invalid value for algorithm: 7", Failure([&] { CmEncryptionHelper::DecryptHexEncoded(7, "p", "t"); }));

    // Without the seam every text gets its own IV.
    NmDatabase::CmFixedInitializationVector::Clear();
    const std::string first = CmEncryptionHelper::EncryptHexEncodedAES(password, "same");
    // The same text under the same password, so only the IVs can make the beginnings differ. It
    // opens without being given the IV because the IV is its first 32 digits.
    const std::string second = CmEncryptionHelper::EncryptHexEncodedAES(password, "same");
    EXPECT_NE(first.substr(0, 32), second.substr(0, 32));
    EXPECT_EQ("same", CmEncryptionHelper::DecryptHexEncodedAES(password, second));
}

TEST_F(EncryptionHelper, DesHexTextsAreTheLegacyPassphraseForm)
{
    const std::vector<std::string> texts = {"", "x", "cookie-1234", Pattern(64, 30)};
    std::vector<std::string> sealed;
    std::vector<std::string> requests;
    for (const std::string& text : texts)
    {
        sealed.push_back(CmEncryptionHelper::EncryptHexEncoded(DES, "bank password", text));
        // The reference only opens the DES texts and does not build its own to compare. The second
        // request uses a wrong password and must be answered with "FAIL".
        requests.push_back("desopen " + Hex("bank password") + " " + sealed.back());
        requests.push_back("desopen " + Hex("other password") + " " + sealed.back());
    }
    const std::vector<std::string> reference = Reference(requests);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ(Hex(texts[i]) == "-" ? "" : Hex(texts[i]), reference[2 * i]) << i;
        EXPECT_EQ("FAIL", reference[2 * i + 1]) << i;
        EXPECT_EQ(sealed[i].find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(texts[i], CmEncryptionHelper::DecryptHexEncoded(DES, "bank password", sealed[i]));
    }
    // The error comes from the library's check of the pass phrase, not from garbled output.
    EXPECT_EQ("Error decrypting: DataDecryptor: cannot decrypt message with this passphrase",
              Failure([&] { CmEncryptionHelper::DecryptHexEncoded(DES, "other password", sealed[2]); }));
    // The pass phrase ends at its first zero byte.
    EXPECT_EQ(texts[2], CmEncryptionHelper::DecryptHexEncodedDES(std::string("bank password\0tail", 18), sealed[2]));
}

TEST_F(EncryptionHelper, TheFipsModeStopsDesAndMd5BeforeAnyWork)
{
    // Made before the mode is switched on, since DES encryption throws afterwards and there would
    // be no valid text to try.
    const std::string desText = CmEncryptionHelper::EncryptHexEncodedDES("p", "t");
    NmPlatform::CmFipsModeFaults::Inject(true);
    const std::string des = "FIPS140 enabled on machine. DES not allowed";
    const uint8_t data[1] = {0};
    // An empty key would fail in the cipher: the refusal comes first.
    EXPECT_EQ(des, Failure([&] { CmEncryptionHelper::EncryptMediaData(DES, "", data, 1); }));
    EXPECT_EQ(des, Failure([&] { CmEncryptionHelper::DecryptMediaData("", DES, data, 1); }));
    EXPECT_EQ(des, Failure([&] { CmEncryptionHelper::EncryptHexEncoded(DES, "p", "t"); }));
    EXPECT_EQ(des, Failure([&] { CmEncryptionHelper::DecryptHexEncoded(DES, "p", desText); }));
    EXPECT_EQ(des, Failure([] { CmEncryptionHelper::CheckDESAllowed(); }));
    EXPECT_EQ("FIPS140 enabled on machine. MD5 not allowed", Failure([] { CmEncryptionHelper::CheckMD5Allowed(); }));
    EXPECT_THROW(CmEncryptionHelper::CheckMD5Allowed(), CryptographicError);
    // AES goes on working in FIPS mode, for hex texts and for records.
    const std::string aes = CmEncryptionHelper::EncryptHexEncoded(AES, "p", "t");
    EXPECT_EQ("t", CmEncryptionHelper::DecryptHexEncoded(AES, "p", aes));
    EXPECT_EQ(4u, CmEncryptionHelper::EncryptMediaData(AES, std::string(16, 'k'), data, 1).size() + 3);
    // Switched back within the test to show that the mode is asked on every call and an earlier
    // refusal is not remembered.
    NmPlatform::CmFipsModeFaults::Inject(false);
    EXPECT_NO_THROW(CmEncryptionHelper::CheckDESAllowed());
    EXPECT_NO_THROW(CmEncryptionHelper::CheckMD5Allowed());
}

TEST_F(EncryptionHelper, TheInternalPassphraseCarriesDumpPasswordsAndADamagedTextIsAnError)
{
    EXPECT_EQ("", CmEncryptionHelper::EncryptWithInternalPassphrase(""));
    EXPECT_EQ("", CmEncryptionHelper::DecryptWithInternalPassphrase(""));
    const std::string sealed = CmEncryptionHelper::EncryptWithInternalPassphrase("dump password");
    // Opening the text with the pass phrase given directly shows that the internal form is the
    // ordinary AES hex form under that setting.
    EXPECT_EQ("dump password", CmEncryptionHelper::DecryptHexEncoded(AES, Passphrase, sealed));
    EXPECT_EQ("dump password", CmEncryptionHelper::DecryptWithInternalPassphrase(sealed));

    // A damaged or foreign text is not "no password": it fails.
    std::string damaged = sealed;
    // The last digit belongs to the GCM tag. The choice between "A" and "B" makes sure that it
    // really changes.
    damaged.back() = damaged.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(0u,
              Failure([&] { CmEncryptionHelper::DecryptWithInternalPassphrase(damaged); }).find("Error decrypting: "));
    EXPECT_EQ("Error decrypting. IV missing in hex cipher",
              Failure([&] { CmEncryptionHelper::DecryptWithInternalPassphrase(sealed.substr(0, 32)); }));
    // Well formed but sealed under another password: it has to throw as well and must not come
    // back as an empty password.
    const std::string foreign = CmEncryptionHelper::EncryptHexEncodedAES("another pass phrase", "dump password");
    EXPECT_THROW(CmEncryptionHelper::DecryptWithInternalPassphrase(foreign), CryptographicError);
}

TEST_F(EncryptionHelper, TheTwoSecretsAreSettingsWhoseValuesNoMessageShows)
{
    EXPECT_EQ(MasterPassword, CmEncryptionHelper::GetDefaultPassword());
    EXPECT_EQ(MasterPassword, CmEncryptionHelper::GetPasswordOrDefault(""));
    EXPECT_EQ("mine", CmEncryptionHelper::GetPasswordOrDefault("mine"));

    // Each case breaks one rule: unset, 23 characters where 32 are needed, 32 with an unprintable
    // last one, and 15 where 14 are needed. The text "00" is no valid cipher text either, but the
    // pass phrase is read first, so the setting's error is the one that appears.
    const struct
    {
        const char* m_name;
        std::optional<std::string> m_value;
        std::function<void()> m_call;
    } cases[] = {
        {"QM_DATABASE_INTERNAL_PASSPHRASE", std::nullopt,
         [] { CmEncryptionHelper::EncryptWithInternalPassphrase("p"); }},
        {"QM_DATABASE_INTERNAL_PASSPHRASE", "too-short-secret-phrase",
         [] { CmEncryptionHelper::DecryptWithInternalPassphrase("00"); }},
        {"QM_DATABASE_INTERNAL_PASSPHRASE", Passphrase.substr(0, 31) + "\x01",
         [] { CmEncryptionHelper::EncryptWithInternalPassphrase("p"); }},
        {"QM_DATABASE_DEFAULT_MASTER_PASSWORD", std::nullopt, [] { CmEncryptionHelper::GetPasswordOrDefault(""); }},
        {"QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fifteen-chars-x", [] { CmEncryptionHelper::GetDefaultPassword(); }},
    };
    for (const auto& testCase : cases)
    {
        // Overrides the fixture's value inside the loop body; std::nullopt stands for an unset
        // setting.
        NmTestSupport::CmScopedEnvironmentVariable setting(testCase.m_name, testCase.m_value);
        try
        {
            testCase.m_call();
            ADD_FAILURE() << testCase.m_name << " no error";
        }
        catch (const CryptographicError& error)
        {
            const std::string text = error.GetDescription();
            EXPECT_NE(std::string::npos, text.find(testCase.m_name)) << text;
            // An unset setting has no value that could show up in the message.
            if (testCase.m_value)
            {
                EXPECT_EQ(std::string::npos, text.find(*testCase.m_value)) << text;
            }
        }
    }
}

TEST_F(EncryptionHelper, DecryptionChecksAnswerForWholeMaps)
{
    const std::string good = CmEncryptionHelper::EncryptHexEncoded(AES, "master", "a");
    const std::string other = CmEncryptionHelper::EncryptHexEncoded(AES, "not master", "b");
    EXPECT_TRUE(CmEncryptionHelper::CanDecrypt(AES, "master", good));
    EXPECT_FALSE(CmEncryptionHelper::CanDecrypt(AES, "master", other));
    // 20 digits are shorter than an IV. That is a different error type from a failed tag, and it
    // must give false as well.
    EXPECT_FALSE(CmEncryptionHelper::CanDecrypt(AES, "master", good.substr(0, 20)));
    EXPECT_FALSE(CmEncryptionHelper::CanDecrypt(5, "master", good));
    // No texts means nothing failed, so the answer is true.
    EXPECT_TRUE(CmEncryptionHelper::CanDecryptAll(AES, "master", {}));
    EXPECT_TRUE(CmEncryptionHelper::CanDecryptAll(AES, "master", {{"0", good}, {"1", good}}));
    EXPECT_FALSE(CmEncryptionHelper::CanDecryptAll(AES, "master", {{"0", good}, {"1", other}}));
    EXPECT_EQ("", CmEncryptionHelper::DecryptHexEncodedOrEmpty(AES, "master", ""));
    EXPECT_EQ("a", CmEncryptionHelper::DecryptHexEncodedOrEmpty(AES, "master", good));
}

TEST_F(EncryptionHelper, ThreadsEncryptAndDecryptAtOnce)
{
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                // Password and key differ between threads, so cipher state shared between calls
                // would show up as a wrong round trip.
                const std::string password = "password " + std::to_string(t);
                const std::string key = CmEncryptionHelper::AdjustPasswordToKeyLength(password, AES);
                for (int i = 0; i < 20; ++i)
                {
                    // Lengths run from 64 to 83 bytes, so whole and partial AES blocks both occur.
                    const std::string text = Pattern(64 + i, static_cast<uint32_t>(t));
                    if (CmEncryptionHelper::DecryptHexEncoded(
                            AES, password, CmEncryptionHelper::EncryptHexEncoded(AES, password, text)) != text)
                        ++failures[t];
                    const std::string cipher = CmEncryptionHelper::EncryptMediaData(
                        AES, key, reinterpret_cast<const uint8_t*>(text.data()), text.size());
                    if (CmEncryptionHelper::DecryptMediaData(key, AES, reinterpret_cast<const uint8_t*>(cipher.data()),
                                                             cipher.size()) != text)
                        ++failures[t];
                }
            });
    // Every thread must be joined before the counters are read, and before the vector they refer
    // to goes away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(8, 0), failures);
}
