/*
 * Measures Base64 throughput in both directions on one fixed input. All four benchmarks report
 * their rate in raw bytes, not in characters of text, so the figures for decoding and encoding can
 * be compared directly.
 */
#include "Primitives/Common/Base64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

// Decoding and encoding one MiB of bytes, beside OpenSSL's block codec on the same text.
namespace
{
constexpr size_t Size = 1 << 20;

// Spreads the index by a multiplication and keeps eight middle bits, so the bytes vary but are the
// same in every run.
std::string Bytes()
{
    std::string bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

const std::string& Text()
{
    // Built once on first use and shared by both decoders, so encoding is not part of their loops.
    static const std::string text = NmCommon::CmBase64().Encode(Bytes());
    return text;
}
} // namespace

static void BM_Base64Decode(benchmark::State& state)
{
    const NmCommon::CmBase64 base64;
    const std::string& text = Text();
    // The time includes creating the returned string; the OpenSSL loops write into one buffer made
    // beforehand.
    for (auto _ : state)
        benchmark::DoNotOptimize(base64.Decode(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Size));
}
BENCHMARK(BM_Base64Decode);

static void BM_OpenSslBase64Decode(benchmark::State& state)
{
    const std::string& text = Text();
    // The block decoder writes three bytes for every group, padding included: 1398104 characters
    // need 1048578 bytes, two more than `Size`.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<int>(text.size())));
        // Makes the written buffer count as used, since only the return value is passed on above.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Size));
}
BENCHMARK(BM_OpenSslBase64Decode);

static void BM_Base64Encode(benchmark::State& state)
{
    const NmCommon::CmBase64 base64;
    const std::string bytes = Bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(base64.Encode(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Size));
}
BENCHMARK(BM_Base64Encode);

static void BM_OpenSslBase64Encode(benchmark::State& state)
{
    const std::string bytes = Bytes();
    // The extra byte is for the NUL that `EVP_EncodeBlock` puts after the text.
    std::vector<unsigned char> text((Size + 2) / 3 * 4 + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Size));
}
BENCHMARK(BM_OpenSslBase64Encode);
