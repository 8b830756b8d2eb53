#include "Primitives/Common/MD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

// The digest of one short message as hexadecimal text, beside OpenSSL's EVP digest of the same
// bytes turned into the same text.
namespace
{
std::string Message(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}
} // namespace

static void BM_MD5HexDigest(benchmark::State& state)
{
    const std::string bytes = Message(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        NmCommon::CmMD5 md5;
        md5.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(md5.GetHexDigest());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5HexDigest)->Arg(64)->Arg(1 << 20);

static void BM_OpenSslMD5HexDigest(benchmark::State& state)
{
    const std::string bytes = Message(static_cast<size_t>(state.range(0)));
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (md5 == nullptr)
    {
        state.SkipWithError("no MD5 in OpenSSL");
        return;
    }
    static const char hex[] = "0123456789abcdef";
    for (auto _ : state)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, md5, nullptr);
        std::string text(2 * length, '\0');
        for (unsigned int i = 0; i < length; ++i)
        {
            text[2 * i] = hex[digest[i] >> 4];
            text[2 * i + 1] = hex[digest[i] & 15];
        }
        benchmark::DoNotOptimize(text);
    }
    EVP_MD_free(md5);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSslMD5HexDigest)->Arg(64)->Arg(1 << 20);
