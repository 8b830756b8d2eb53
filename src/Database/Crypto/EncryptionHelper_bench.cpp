// Record encryption (AES-256 in counter mode, the key set up for every record) against OpenSSL's
// EVP aes-256-ctr doing the same work on the same bytes.
#include "Database/Crypto/EncryptionHelper.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// 32 bytes select AES-256 on both sides of the comparison.
const std::string Key(32, '\x5A');

std::vector<uint8_t> Record(size_t size)
{
    std::vector<uint8_t> record(size);
    for (size_t i = 0; i < size; ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    return record;
}

void EncryptMediaDataAes256(benchmark::State& state)
{
    const std::vector<uint8_t> record = Record(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::string cipher = NmDatabase::CmEncryptionHelper::EncryptMediaData(2, Key, record.data(), record.size());
        benchmark::DoNotOptimize(cipher);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

// Creates and frees its context inside the loop, so that key set-up is timed for every record as
// it is in EncryptMediaData.
void OpenSslEvpAes256Ctr(benchmark::State& state)
{
    const std::vector<uint8_t> record = Record(static_cast<size_t>(state.range(0)));
    const auto* key = reinterpret_cast<const unsigned char*>(Key.data());
    for (auto _ : state)
    {
        std::string cipher(record.size(), '\0');
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int written = 0;
        int last = 0;
        // The key is passed as the IV too: EVP reads 16 bytes of it, the same first block that
        // EncryptMediaData counts from, so both sides produce the same key stream. The cast to int
        // holds because the largest record is 1 MiB.
        if (EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key, key) != 1 ||
            EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written, record.data(),
                              static_cast<int>(record.size())) != 1 ||
            EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written, &last) != 1)
            std::abort();
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(cipher);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
} // namespace

// Records of 4 KiB, 64 KiB and 1 MiB: small ones show the cost of key set-up, large ones the speed
// of the cipher itself. Both lists must stay equal to be comparable.
BENCHMARK(EncryptMediaDataAes256)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(OpenSslEvpAes256Ctr)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
