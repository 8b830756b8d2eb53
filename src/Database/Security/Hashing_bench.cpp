// SHA-256 digest texts of records against OpenSSL's EVP SHA-256 (with its hex rendering) over the
// same bytes.
#include "Database/Security/Hashing.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Fills the buffer with a repeatable pattern: index 37 gives 259, stored as 3. Both benchmarks
// thus hash identical bytes.
std::vector<uint8_t> Record(size_t size)
{
    std::vector<uint8_t> record(size);
    for (size_t i = 0; i < size; ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    return record;
}

void CalculateHashSha256(benchmark::State& state)
{
    const std::vector<uint8_t> record = Record(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // Each iteration includes creating the hasher and rendering the text, as real callers of
        // CalculateHash pay for both.
        std::string digest = NmDatabase::Signatures::CalculateHash(record.data(), record.size(),
                                                                   NmDatabase::Signatures::SigningAlgorithm::SHA2);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

void OpenSslEvpSha256(benchmark::State& state)
{
    const std::vector<uint8_t> record = Record(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(record.data(), record.size(), digest, &length, EVP_sha256(), nullptr) != 1)
            std::abort();
        std::string text(2 * length, '\0');
        // snprintf writes two digits and a terminating zero, which the next round overwrites. For
        // a 32-byte digest the last zero lands at index 64, on the string's own terminator.
        for (unsigned int i = 0; i < length; ++i)
            std::snprintf(text.data() + 2 * i, 3, "%02X", digest[i]);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
} // namespace

// Sizes are 64 KiB and 1 MiB; keep them equal for both benchmarks so that the throughputs compare.
BENCHMARK(CalculateHashSha256)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(OpenSslEvpSha256)->Arg(64 << 10)->Arg(1 << 20);
