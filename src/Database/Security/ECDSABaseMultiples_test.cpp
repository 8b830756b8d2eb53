/*
 * Checks the generator table against the library's own exponentiation, then checks the signatures
 * built on it. One list of edge-case and random exponents serves both the single-threaded
 * comparison and the one with four threads on the shared table. The last test goes through whole
 * certificates, so it also covers the nonce and encoding steps around the table.
 */
#include "Database/Security/ECDSABaseMultiples.h"

#include "Database/Security/ECDSACertificate.h"

#include <cryptopp/eccrypto.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace NmDatabase::Signatures
{
namespace
{
using CryptoPP::Integer;

// Built once and shared by the helpers below, as the reference for both the expected answers and
// the order.
const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP>& Named()
{
    static const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> parameters(CryptoPP::ASN1::secp256r1());
    return parameters;
}

// The library's general exponentiation, the answer the table must give.
Integer ExpectedX(const Integer& exponent)
{
    const CryptoPP::ECPPoint point = Named().ExponentiateBase(exponent);
    // MultiplyX reports the point at infinity as 0, so the reference does the same; the exponent
    // equal to the order reaches this case.
    return point.identity ? Integer::Zero() : point.x;
}

// Exponents at the window edges (digits 0, 1, 31, 32, 33, 63 and carries through every window),
// the order's neighbours and the widest exponents the signer asks for (a nonce below 2^256 - order
// taken with twice the order), then random ones.
std::vector<Integer> Exponents()
{
    const Integer& order = Named().GetSubgroupOrder();
    // 33 becomes digit -31 with a carry, 64 - 31, while 32 * 64 + 32 has two digits of exactly 32
    // and no carry. Power2(257) - 1 is the widest exponent accepted: its top window holds five
    // bits, 31, and the incoming carry makes it 32, which still fits without carrying out.
    std::vector<Integer> exponents = {Integer::One(),
                                      Integer(2),
                                      Integer(31),
                                      Integer(32),
                                      Integer(33),
                                      Integer(63),
                                      Integer(64),
                                      Integer(65),
                                      Integer(32 * 64 + 32),
                                      Integer::Power2(255),
                                      Integer::Power2(256) - 1,
                                      Integer::Power2(257) - 1,
                                      order - 1,
                                      order,
                                      order + 1,
                                      order + order - 1,
                                      Integer::Power2(256) + order - 1};
    CryptoPP::AutoSeededRandomPool pool;
    for (int i = 0; i < 40; ++i)
    {
        Integer nonce;
        nonce.Randomize(pool, 1, order - 1);
        // The signer passes the nonce with the order added; both forms name the same point, and
        // each is checked against the reference.
        exponents.push_back(nonce + order);
        exponents.push_back(nonce);
    }
    return exponents;
}

TEST(ECDSABaseMultiplesTest, MultiplesMatchTheLibrarysExponentiation)
{
    for (const Integer& exponent : Exponents())
        EXPECT_EQ(ExpectedX(exponent), ECDSABaseMultiples::Secp256r1().MultiplyX(exponent)) << exponent;
}

TEST(ECDSABaseMultiplesTest, ExponentsOutsideTheTableAreRefused)
{
    // The order has 256 bits and the table allows one more, so 2^257, with 258 bits, is the
    // smallest exponent that is too wide.
    for (const Integer& exponent : {Integer::Power2(257), Integer(-1)})
        EXPECT_THROW(ECDSABaseMultiples::Secp256r1().MultiplyX(exponent), std::logic_error) << exponent;
}

// Signers of several tables share the one instance.
TEST(ECDSABaseMultiplesTest, ThreadsSharingTheTableGetTheirOwnAnswers)
{
    // The expected values are worked out before any thread starts, so the threads exercise nothing
    // but the shared table.
    const std::vector<Integer> exponents = Exponents();
    std::vector<Integer> expected;
    for (const Integer& exponent : exponents)
        expected.push_back(ExpectedX(exponent));
    // Sized in advance: each thread appends to its own element, and the outer vector never moves
    // while they run.
    std::vector<std::vector<Integer>> answers(4);
    std::vector<std::thread> threads;
    for (std::vector<Integer>& answer : answers)
        threads.emplace_back(
            [&]
            {
                for (const Integer& exponent : exponents)
                    answer.push_back(ECDSABaseMultiples::Secp256r1().MultiplyX(exponent));
            });
    // The answers may be read only after every thread has finished writing.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<Integer>& answer : answers)
        EXPECT_EQ(expected, answer);
}

TEST(ECDSABaseMultiplesTest, EverySignatureVerifiesWithItsOwnKeyOnly)
{
    ECDSACertificate signer;
    signer.Generate("Recorder 1");
    ECDSACertificate other;
    other.Generate("Recorder 2");
    const auto own = signer.GetPublicKeyCertificate();
    const auto foreign = other.GetPublicKeyCertificate();
    for (int i = 0; i < 32; ++i)
    {
        const std::string message = "hash of records " + std::to_string(i);
        std::string signature;
        signer.CreateSignature(signature, message);
        // Two parts of 32 bytes each, whatever the values of r and s.
        ASSERT_EQ(64u, signature.size());
        EXPECT_TRUE(own->VerifySignature(signature, message)) << i;
        EXPECT_FALSE(foreign->VerifySignature(signature, message)) << i;
    }
}
} // namespace
} // namespace NmDatabase::Signatures
