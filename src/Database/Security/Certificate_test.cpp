/*
 * Exercises the DSA and ECDSA certificates, their public halves and the holder class through
 * generation, signing, verification and loading. Three generated certificates, made on first use
 * and shared by several tests, supply most inputs; their field texts are gained by writing each to
 * XML and reading it back. Keys, signatures and verdicts from the reference helper and openssl
 * stand beside them, so a mistake made alike in signing and verifying would still show. The later
 * tests alter, mix or omit fields and check the error type, its message and the state left behind.
 */
#include "Database/Security/Certificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateTestSupport.h"
#include "Database/Security/CertificateXml.h"
#include "Database/Security/DSACertificate.h"
#include "Database/Security/DSAPublicKeyCertificate.h"
#include "Database/Security/ECDSACertificate.h"
#include "Database/Security/ECDSAPublicKeyCertificate.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
using NmSecurityTest::BytesOfHex;
using NmSecurityTest::HexOf;
using NmSecurityTest::ReferenceAnswers;

// One shared certificate with the field texts of its private document.
struct SmGenerated
{
    // Tests compare this with "ecdsa" to choose the expected sizes and key texts, so a new name
    // needs a change there too.
    std::string name;
    std::shared_ptr<ICertificate> certificate;
    // Keys and self-signature are base64 text here, as in the document; they need decoding before
    // use as bytes.
    NmToolkit::SmCertificateSettings fields;
};

// DSA generation validates new parameters and takes its time: one of each kind per test binary.
const std::vector<SmGenerated>& Generated()
{
    // A local static is initialised once, on the first call. The order of the entries matters: the
    // test of changed documents takes index 0 as DSA with MD5, 1 as DSA with SHA2 and 2 as ECDSA.
    static const std::vector<SmGenerated> generated = []
    {
        std::vector<SmGenerated> list;
        for (const uint32_t selector : {SigningAlgorithm::MD5, SigningAlgorithm::SHA2})
        {
            auto dsa = std::make_shared<DSACertificate>();
            dsa->GenerateOrvantaCertificate("Recorder 1", selector);
            list.push_back({selector == SigningAlgorithm::MD5 ? "dsa-md5" : "dsa-sha2", dsa, {}});
        }
        auto ecdsa = std::make_shared<ECDSACertificate>();
        ecdsa->Generate("Recorder 2");
        list.push_back({"ecdsa", ecdsa, {}});
        // Runs after all three exist and fills the fields left empty above. Reading them from the
        // written document means that the tests use the same texts a loaded certificate would get.
        for (SmGenerated& entry : list)
        {
            std::string xml;
            entry.certificate->GetPrivateKeyXML(xml, true);
            entry.fields = XML::XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(xml);
        }
        return list;
    }();
    return generated;
}

std::string Decoded(const std::string& base64)
{
    return NmCommon::CmBase64().Decode(base64);
}

// Runs the call and returns the text of the expected error. Only Error and types derived from it
// are caught; another type escapes and fails the test. If nothing is thrown, the failure is
// recorded and the empty text lets the caller continue.
template <class Error> std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

TEST(CertificateTest, OtherToolsAcceptOurKeysAndSignatures)
{
    // 11 is the length of "record data". What gets signed is the text of its hash, not the data
    // itself.
    const std::string message = CalculateHash("record data", 11, SigningAlgorithm::SHA2);
    std::vector<std::string> requests;
    for (const SmGenerated& entry : Generated())
    {
        std::string signature;
        entry.certificate->CreateSignature(signature, message);
        // A signature is the two numbers r and s at fixed width, one after the other. On the
        // 256-bit curve that is 2 * 32 = 64 bytes, with the 160-bit DSA subgroup 2 * 20 = 40.
        EXPECT_EQ(entry.name == "ecdsa" ? 64u : 40u, signature.size());
        requests.push_back("check " + entry.fields.public_key + " " + entry.fields.private_key + " " + HexOf(message) +
                           " " + HexOf(signature));
        // The self-signature covers a hash over the identity and the base64 text of the public
        // key, taken with the certificate's own hash algorithm. Hashing the decoded key here
        // instead would not match.
        const std::string selfMessage = CalculateHashOfPair(entry.fields.identity, entry.fields.public_key,
                                                            entry.certificate->GetHashingAlgorithm());
        requests.push_back("check " + entry.fields.public_key + " " + entry.fields.private_key + " " +
                           HexOf(selfMessage) + " " + HexOf(Decoded(entry.fields.signature)));
    }
    // Each certificate sends two requests, one for a message signature and one for its
    // self-signature, so three certificates give six answers in the order of the list.
    const std::vector<std::string> expected = {"dsa 1024 160 ok", "dsa 1024 160 ok", "dsa 1024 160 ok",
                                               "dsa 1024 160 ok", "ec secp256r1 ok", "ec secp256r1 ok"};
    EXPECT_EQ(expected, ReferenceAnswers(requests));

    const NmTestSupport::CmTempDirectory directory;
    for (const SmGenerated& entry : Generated())
    {
        // openssl expects a private key unless -pubin is given, hence the empty option for the
        // second entry.
        const std::vector<std::pair<std::string, std::string>> keys = {{"-pubin", Decoded(entry.fields.public_key)},
                                                                       {"", Decoded(entry.fields.private_key)}};
        for (const auto& [option, der] : keys)
        {
            // Binary mode keeps the DER bytes as they are. The temporary stream closes the file
            // before openssl opens it, and each key overwrites the one before.
            std::ofstream(directory / "key.der", std::ios::binary) << der;
            int status = -1;
            const std::string text =
                NmTestSupport::CommandOutput("openssl pkey " + option + " -inform DER -text -noout -in " +
                                                 NmTestSupport::ShellQuoted(directory / "key.der") + " 2>&1",
                                             &status);
            EXPECT_EQ(0, status) << text;
            if (entry.name == "ecdsa")
            {
                // prime256v1 is openssl's name for secp256r1. This line appears when the key names
                // its curve, rather than spelling out the curve's parameters.
                EXPECT_NE(std::string::npos, text.find("ASN1 OID: prime256v1")) << text;
                // The leading byte 04 marks an uncompressed point, with both coordinates written
                // out.
                EXPECT_NE(std::string::npos, text.find("pub:\n    04:")) << text;
            }
            else
                EXPECT_NE(std::string::npos, text.find("(1024 bit)")) << text;
        }
    }
}

TEST(CertificateTest, CertificatesOfOtherToolsLoadAndVerify)
{
    const std::string message = "5D41402ABC4B2A76B9719D911017C592";
    std::vector<std::string> requests;
    // Identity and message travel as hex because a request is split at spaces, which this identity
    // contains.
    for (const char* kind : {"dsa-md5", "dsa-sha2", "ecdsa"})
        requests.push_back(std::string("make ") + kind + " " + HexOf("Site <A> & B") + " " + HexOf(message));
    for (const std::string& answer : ReferenceAnswers(requests))
    {
        std::istringstream words(answer);
        std::string algorithm, privateKey, publicKey, selfSignature, signature;
        // The words come in this fixed order. The first four go into the document as they are,
        // while the last, the signature of the message, is hex and is decoded before it is
        // verified.
        words >> algorithm >> privateKey >> publicKey >> selfSignature >> signature;
        // Through the document, as a certificate reaches the database.
        std::string xml;
        XML::WritePrivateDatabaseCertificate(xml, true, algorithm, "Site <A> & B", privateKey, publicKey,
                                             selfSignature);
        const NmToolkit::SmCertificateSettings fields =
            XML::XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(xml);
        CmCertificate certificate;
        // Loading checks the self-signature over the identity, so it would fail here if escaping
        // and reading back changed a single character of "Site <A> & B".
        certificate.FromStrings(fields.algorithm, fields.identity, fields.private_key, fields.public_key,
                                fields.signature);
        const auto publicKeyCertificate = certificate.GetPublicKeyCertificate();
        EXPECT_TRUE(publicKeyCertificate->VerifySignature(BytesOfHex(signature), message)) << algorithm;
        std::string ours;
        // The check above needs the public key alone. Signing with the loaded private key and
        // verifying with the public half shows that the two belong together.
        certificate.CreateSignature(ours, message);
        EXPECT_TRUE(publicKeyCertificate->VerifySignature(ours, message)) << algorithm;
        // MD5 and SHA2 both stand for the DSA kind, so the algorithm text is mapped to its kind
        // before the comparison.
        EXPECT_EQ(CertificateKindFromText(algorithm), certificate.GetAlgorithm());
    }
}

TEST(CertificateTest, KnownSignaturesVerifyAsExpected)
{
    const std::vector<std::string> vectors = ReferenceAnswers({"nist"});
    // Without this check an empty answer would skip the loop and let the test pass with nothing
    // verified.
    EXPECT_FALSE(vectors.empty());
    for (const std::string& line : vectors)
    {
        std::istringstream words(line);
        std::string kind, publicKey, message, signature, result;
        words >> kind >> publicKey >> message >> signature >> result;
        std::unique_ptr<IPublicKeyCertificate> certificate;
        // The public certificates are built straight from a decoded key, as these vectors have no
        // identity or self-signature to load.
        if (kind == "dsa")
            certificate = std::make_unique<DSAPublicKeyCertificate>(SmPublicKeyData<DSACryptoHelper::PublicKey>{
                1, DSACryptoHelper::GetPublicKey(Decoded(publicKey)), "", "known"});
        else
            certificate = std::make_unique<ECDSAPublicKeyCertificate>(SmPublicKeyData<ECDSACryptoHelper::PublicKey>{
                2, ECDSACryptoHelper::GetPublicKey(Decoded(publicKey)), "", "known"});
        // "P" marks a vector that has to verify. For any other result the signature must be turned
        // down by returning false; an exception would fail the test.
        EXPECT_EQ(result == "P", certificate->VerifySignature(BytesOfHex(signature), BytesOfHex(message))) << line;
    }
}

TEST(CertificateTest, DocumentsRoundTripThroughTheHolder)
{
    for (const SmGenerated& entry : Generated())
    {
        const NmToolkit::SmCertificateSettings& fields = entry.fields;
        CmCertificate loaded;
        loaded.FromStrings(fields.algorithm, fields.identity, fields.private_key, fields.public_key, fields.signature);
        std::string original;
        std::string again;
        // Comparing the public documents as text covers the identity, key, self-signature and
        // algorithm at once, and shows that loading keeps them unchanged.
        entry.certificate->GetPublicKeyCertificate()->GetPublicKeyXML(original, false);
        loaded.GetPublicKeyCertificate()->GetPublicKeyXML(again, false);
        EXPECT_EQ(original, again);
        std::string signature;
        // Signed by the loaded copy and verified by the original, which shows that the private key
        // survived the trip as well.
        loaded.CreateSignature(signature, "message");
        EXPECT_TRUE(entry.certificate->GetPublicKeyCertificate()->VerifySignature(signature, "message"));
    }
}

TEST(CertificateTest, SignaturesAreRandomisedAndChecked)
{
    for (const SmGenerated& entry : Generated())
    {
        const auto publicKey = entry.certificate->GetPublicKeyCertificate();
        std::string first;
        std::string second;
        entry.certificate->CreateSignature(first, "digest text");
        entry.certificate->CreateSignature(second, "digest text");
        // Both schemes draw a fresh random number for each signature, so the same text gives
        // different bytes. Using one such number for two different messages would give away the
        // private key.
        EXPECT_NE(first, second);
        std::string tampered = first;
        // Flips the lowest bit of the sixth byte, which lies in r for both kinds. The length stays
        // valid, so the refusal has to come from the signature arithmetic and not from the length
        // check.
        tampered[5] = static_cast<char>(tampered[5] ^ 1);
        // For DSA the shortened signature has 39 bytes and the lengthened one 41 in place of 40;
        // for ECDSA they have 63 and 65 in place of 64. All of these, and the empty one, are
        // refused by length before the filter sees them.
        const std::vector<std::tuple<std::string, std::string, bool>> cases = {
            {first, "digest text", true},
            {second, "digest text", true},
            {first, "digest texT", false},
            {tampered, "digest text", false},
            {first.substr(1), "digest text", false},
            {"", "digest text", false},
            {first + "x", "digest text", false},
            // Message and signature run together as the valid pair, split one byte early.
            {"t" + first, "digest tex", false}};
        for (const auto& [signature, message, valid] : cases)
            EXPECT_EQ(valid, publicKey->VerifySignature(signature, message)) << entry.name << " " << message;
    }
}

TEST(CertificateTest, ChangedDocumentsFailToLoadAndLeaveTheHolder)
{
    const SmGenerated& md5 = Generated()[0];
    const SmGenerated& sha2 = Generated()[1];
    const SmGenerated& ecdsa = Generated()[2];
    // Works on a copy, since the generated certificates are shared with the other tests and must
    // keep their fields.
    const auto changed = [](const NmToolkit::SmCertificateSettings& fields,
                            const std::function<void(NmToolkit::SmCertificateSettings&)>& change)
    {
        NmToolkit::SmCertificateSettings copy = fields;
        change(copy);
        return copy;
    };
    // Changes the base64 text but not the key it decodes to. That separates a check that hashes
    // the given text, as for DSA, from one that hashes a fresh encoding, as for ECDSA. The text
    // must have at least 40 characters or insert throws.
    const auto withLineBreak = [](std::string text) { return text.insert(40, "\n"); };
    struct SmCase
    {
        std::string name;
        NmToolkit::SmCertificateSettings fields;
        std::string message;
    };
    // Changing the algorithm, the identity or the DSA public key text alters the hash that the
    // self-signature was made over. "AAAA" is valid base64 for three zero bytes, which are no DER
    // key, while "*" is outside the base64 alphabet and fails while decoding. The ECDSA
    // certificate with a DSA signature has 40 bytes where 64 are needed.
    const std::vector<SmCase> cases = {
        {"sha2 as md5", changed(sha2.fields, [](auto& f) { f.algorithm = "MD5"; }), "Error decoding certificate"},
        {"md5 as sha2", changed(md5.fields, [](auto& f) { f.algorithm = "SHA2"; }), "Error decoding certificate"},
        {"dsa identity", changed(md5.fields, [](auto& f) { f.identity[0] = 'r'; }), "Error decoding certificate"},
        {"dsa line break", changed(md5.fields, [&](auto& f) { f.public_key = withLineBreak(f.public_key); }),
         "Error decoding certificate"},
        {"dsa key", changed(md5.fields, [](auto& f) { f.private_key = "AAAA"; }), "Error decoding certificate"},
        {"dsa base64", changed(md5.fields, [](auto& f) { f.signature = "*"; }), "Error reading certificate"},
        {"ecdsa identity", changed(ecdsa.fields, [](auto& f) { f.identity += " "; }), "Error decoding certificate"},
        {"ecdsa public key", changed(ecdsa.fields, [](auto& f) { f.public_key = "AAAA"; }), "Error loading public key"},
        {"ecdsa private key", changed(ecdsa.fields, [](auto& f) { f.private_key = "AAAA"; }),
         "Error loading private key"},
        {"ecdsa signature", changed(ecdsa.fields, [&](auto& f) { f.signature = md5.fields.signature; }),
         "Error decoding certificate"}};
    CmCertificate holder;
    holder.Generate("Holder", CertificateAlgorithm::ECDSA);
    // Taken before any failed load, so it stands for the key that the holder has to keep.
    const auto before = holder.GetPublicKeyCertificate();
    for (const SmCase& entry : cases)
    {
        const NmToolkit::SmCertificateSettings& f = entry.fields;
        const std::string message = MessageOf<CmSignaturesError>(
            [&] { holder.FromStrings(f.algorithm, f.identity, f.private_key, f.public_key, f.signature); });
        // Position 0 means that the message starts with the expected text; a cause may follow it.
        EXPECT_EQ(0u, message.find(entry.message)) << entry.name << ": " << message;
        std::string signature;
        // A failed load must not leave the holder empty or half replaced: after each case it still
        // signs with its first key.
        holder.CreateSignature(signature, "still the holder");
        EXPECT_TRUE(before->VerifySignature(signature, "still the holder")) << entry.name;
    }

    // What loads although it was changed: an empty algorithm is MD5, and the ECDSA check
    // hashes a fresh encoding of the key.
    const std::vector<NmToolkit::SmCertificateSettings> accepted = {
        changed(md5.fields, [](auto& f) { f.algorithm.clear(); }),
        changed(ecdsa.fields, [&](auto& f) { f.public_key = withLineBreak(f.public_key); })};
    // These loads succeed and replace the holder's key, so they must come after the loop that
    // relies on the first one.
    for (const NmToolkit::SmCertificateSettings& f : accepted)
        EXPECT_NO_THROW(holder.FromStrings(f.algorithm, f.identity, f.private_key, f.public_key, f.signature));
}

// The algorithm text names secp256r1: keys of another tool on other curves, self-signed and
// otherwise sound, are refused, alone or paired with a key on the named curve.
TEST(CertificateTest, KeysOnAnotherCurveThanTheNamedOneAreRefused)
{
    const std::string message = "5D41402ABC4B2A76B9719D911017C592";
    std::vector<std::string> requests;
    // The third kind is on the named curve. It serves as the control and as the source of the
    // sound half of the mixed certificate.
    for (const char* kind : {"ecdsa-secp256k1", "ecdsa-secp384r1", "ecdsa"})
        requests.push_back(std::string("make ") + kind + " " + HexOf("Site") + " " + HexOf(message));
    const std::vector<std::string> answers = ReferenceAnswers(requests);
    // Stops the test on a wrong count, because the answers are used by index below.
    ASSERT_EQ(3u, answers.size());
    std::vector<NmToolkit::SmCertificateSettings> made;
    for (const std::string& answer : answers)
    {
        std::istringstream words(answer);
        NmToolkit::SmCertificateSettings fields;
        fields.identity = "Site";
        // Reads four words; the signature of the message that ends the answer is not needed here.
        words >> fields.algorithm >> fields.private_key >> fields.public_key >> fields.signature;
        made.push_back(fields);
    }
    const NmToolkit::SmCertificateSettings& named = made[2];
    struct SmCase
    {
        std::string name;
        NmToolkit::SmCertificateSettings fields;
        std::string message;
    };
    const std::string off = ": the key is not on the curve secp256r1";
    // The public key is on the named curve and the private key on secp256k1. That curve has 256
    // bits too, so the key size would not give it away. The expected message shows that the
    // private key is checked on its own.
    NmToolkit::SmCertificateSettings mixed = named;
    mixed.private_key = made[0].private_key;
    const std::vector<SmCase> cases = {{"secp256k1", made[0], "Error loading public key" + off},
                                       {"secp384r1", made[1], "Error loading public key" + off},
                                       {"foreign private key", mixed, "Error loading private key" + off}};
    for (const SmCase& entry : cases)
    {
        const NmToolkit::SmCertificateSettings& f = entry.fields;
        CmCertificate certificate;
        EXPECT_EQ(entry.message,
                  MessageOf<CmSignaturesError>(
                      [&]
                      { certificate.FromStrings(f.algorithm, f.identity, f.private_key, f.public_key, f.signature); }))
            << entry.name;
    }
    // The key helper refuses the curve by itself, so code that reads a public key without loading
    // a certificate gets the same error.
    EXPECT_EQ("Error loading public key" + off,
              MessageOf<CmSignaturesError>([&] { ECDSACryptoHelper::GetPublicKey(Decoded(made[1].public_key)); }));
    // The unmixed certificate loads, which ties the refusals above to the curve and not to the way
    // these certificates are made.
    CmCertificate sound;
    EXPECT_NO_THROW(
        sound.FromStrings(named.algorithm, named.identity, named.private_key, named.public_key, named.signature));
}

TEST(CertificateTest, MisuseIsRefusedWithItsMessage)
{
    CmCertificate empty;
    // Copying a holder without a certificate is allowed; the error comes when the copy is used.
    const CmCertificate copy = empty;
    const std::string uninitialised = "attempt to use a certificate which is not initialized";
    std::string output;
    // Misuse by the caller is a std::logic_error, unlike a bad certificate, which is a
    // CmSignaturesError. The algorithm text is compared with case, so "sha2" is unknown, and it is
    // refused although the keys are empty too. A known kind is not enough for a text: kind 1 with
    // selector 0 has none.
    const std::vector<std::pair<std::function<void()>, std::string>> logicErrors = {
        {[&] { empty.CreateSignature(output, "m"); }, uninitialised},
        {[&] { empty.GetPublicKeyCertificate(); }, uninitialised},
        {[&] { copy.GetAlgorithm(); }, uninitialised},
        {[&] { empty.Generate("x", 3); }, "not implemented"},
        {[&] { empty.Generate("x", 0, 2); }, "not implemented"},
        {[&] { empty.FromStrings("RSA", "x", "", "", ""); }, "Unknown signing algorithm:RSA"},
        {[&] { empty.FromStrings("sha2", "x", "", "", ""); }, "Unknown signing algorithm:sha2"},
        {[] { CertificateAlgorithmText(1, 0); }, "Unknown signing algorithm"},
        {[] { CertificateAlgorithmText(3, 2); }, "Unknown signing algorithm"}};
    for (const auto& [call, message] : logicErrors)
        EXPECT_EQ(message, MessageOf<std::logic_error>(call));
    // The way back gives the kind alone: "MD5" and "SHA2" both return 1, so the selector cannot be
    // recovered from it.
    const std::vector<std::tuple<uint32_t, uint32_t, std::string>> texts = {
        {1, 1, "MD5"}, {1, 2, "SHA2"}, {2, 2, "ECDSA_SECP256R1_SHA256"}};
    for (const auto& [kind, selector, text] : texts)
    {
        EXPECT_EQ(text, CertificateAlgorithmText(kind, selector));
        EXPECT_EQ(kind, CertificateKindFromText(text));
    }

    const DSACertificate dsa;
    const ECDSACertificate ecdsa;
    const DSAPublicKeyCertificate invalidPublic{SmPublicKeyData<DSACryptoHelper::PublicKey>{}};
    // Here the objects exist but hold no valid key, so the errors come from the certificates
    // themselves and not from an empty holder.
    const std::vector<std::pair<std::function<void()>, std::string>> errors = {
        {[&] { dsa.CreateSignature(output, "m"); }, "Error creating signature of hash. The certificate is not valid!"},
        {[&] { ecdsa.CreateSignature(output, "m"); }, "The certificate is not valid"},
        {[&] { invalidPublic.VerifySignature("s", "m"); },
         "Error verifying signature of hash. The public key certificate is not valid!"},
        {[&]
         {
             // "SHA2" is a known algorithm, but it names a DSA certificate, so the ECDSA class
             // turns it down before it looks at the empty keys.
             ECDSACertificate other;
             other.FromStrings("SHA2", "x", "", "", "");
         },
         "Error decoding certificate algorithm:"}};
    for (const auto& [call, message] : errors)
        EXPECT_EQ(message, MessageOf<CmSignaturesError>(call));
    // An unloaded ECDSA certificate still hands out a usable public half.
    EXPECT_EQ(CertificateAlgorithm::ECDSA, ecdsa.GetPublicKeyCertificate()->GetAlgorithm());
}

TEST(CertificateTest, FailedGenerationLeavesAnInvalidCertificate)
{
    DSACertificate dsa;
    EXPECT_EQ("Cannot calculate hash with the hash algorithm NONE",
              MessageOf<std::logic_error>([&] { dsa.GenerateOrvantaCertificate("Recorder", SigningAlgorithm::None); }));
    // The identity passed to the failed call is not kept; the certificate still answers with this
    // text, which has to match letter for letter.
    EXPECT_EQ("Unkown", dsa.GetIdentity());
    std::string output;
    EXPECT_EQ("Error creating signature of hash. The certificate is not valid!",
              MessageOf<CmSignaturesError>([&] { dsa.CreateSignature(output, "m"); }));
    CmCertificate holder;
    EXPECT_THROW(holder.Generate("Recorder", CertificateAlgorithm::DSA, 3), std::logic_error);
    // The holder was empty before the failed generation and stays so, hence the same error type as
    // for a holder that was never filled.
    EXPECT_THROW(holder.GetAlgorithm(), std::logic_error);
}
} // namespace
} // namespace NmDatabase::Signatures
