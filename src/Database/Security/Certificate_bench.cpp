// One ECDSA signature of a signature record's hash text by the certificate against the library's
// own signing pipeline (the key's signer behind a signer filter) with the same key and message.
#include "Database/Security/Certificate.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/ECDSACryptoHelper.h"

#include <cryptopp/filters.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using NmDatabase::Signatures::ECDSACryptoHelper;

const std::string Message(64, 'A');

// The key is generated and a first signature made before the loop, so neither is part of the
// measured time.
void BM_CertificateCreateSignature(benchmark::State& state)
{
    NmDatabase::Signatures::CmCertificate certificate;
    certificate.Generate("bench", NmDatabase::Signatures::CertificateAlgorithm::ECDSA);
    std::string signature;
    certificate.CreateSignature(signature, Message);
    for (auto _ : state)
    {
        certificate.CreateSignature(signature, Message);
        benchmark::DoNotOptimize(signature.data());
    }
}

// The outer pool serves the key generation alone, which is not timed.
void BM_LibrarySignerFilter(benchmark::State& state)
{
    CryptoPP::AutoSeededRandomPool pool;
    ECDSACryptoHelper::PrivateKey key;
    ECDSACryptoHelper::PublicKey publicKey;
    ECDSACryptoHelper::CreateKeys(pool, key, publicKey);
    for (auto _ : state)
    {
        // Built and reseeded in every round because the Sign pipeline in CryptoFilters.h does the
        // same for each signature. Moving it out of the loop would leave the seeding cost out of
        // this side of the comparison.
        CryptoPP::AutoSeededRandomPool signing;
        signing.Reseed(false, 32);
        std::string signature;
        // The source pumps the whole message while it is constructed, so the signature is complete
        // when this statement ends. The source owns the filter and sink and deletes them.
        CryptoPP::StringSource(Message, true,
                               new CryptoPP::SignerFilter(signing, ECDSACryptoHelper::Scheme::Signer(key),
                                                          new CryptoPP::StringSink(signature)));
        benchmark::DoNotOptimize(signature.data());
    }
}
} // namespace

BENCHMARK(BM_CertificateCreateSignature)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibrarySignerFilter)->Unit(benchmark::kMicrosecond);
