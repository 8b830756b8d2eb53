// The system-memory output conversion of the Media SDK decoder, NV12 to three planes of a
// 1920 x 1080 picture in a Media SDK frame of 1920 x 1088 (chroma after the aligned height),
// against libyuv's NV12ToI420 on the same frame.
#include "Platform/Ipp/IppiYCbCrLayout.h"

#include <benchmark/benchmark.h>

#include <libyuv/convert.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kAlignedHeight = 1088;
// The pitch equals the width, so rows follow each other without padding and only the eight extra
// rows below the picture, 1088 against 1080, separate luma from chroma.
constexpr int kPitch = 1920;

struct SmPictures
{
    // The frame takes 1920 * 1088 * 3 / 2 = 3,133,440 bytes, while the output planes have the
    // visible size only. m_v copies its size from m_u, so m_u must stay declared before it.
    SmPictures()
        : m_frame(static_cast<size_t>(kPitch) * kAlignedHeight * 3 / 2)
        , m_y(static_cast<size_t>(kWidth) * kHeight)
        , m_u(static_cast<size_t>(kWidth / 2) * (kHeight / 2))
        , m_v(m_u.size())
    {
        // The fixed seed gives both benchmarks the same bytes to convert.
        std::mt19937 random(7);
        for (auto& b : m_frame)
            b = static_cast<uint8_t>(random());
    }
    const uint8_t* Luma() const { return m_frame.data(); }
    // Chroma starts at byte 1088 * 1920 = 2,088,960; an offset from the visible height would give
    // 2,073,600 and read padding rows as chroma.
    const uint8_t* Chroma() const { return m_frame.data() + static_cast<size_t>(kAlignedHeight) * kPitch; }

    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_y;
    std::vector<uint8_t> m_u;
    std::vector<uint8_t> m_v;
};

void BM_Nv12ToPlanesIpp(benchmark::State& state)
{
    SmPictures pictures;
    Ipp8u* planes[3] = {pictures.m_y.data(), pictures.m_u.data(), pictures.m_v.data()};
    const int steps[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state)
    {
        ippiYCbCr420_8u_P2P3R(pictures.Luma(), kPitch, pictures.Chroma(), kPitch, planes, steps,
                              IppiSize{kWidth, kHeight});
        // Keeps the compiler from dropping the conversion, whose output nothing else reads.
        benchmark::DoNotOptimize(pictures.m_v.data());
    }
}
BENCHMARK(BM_Nv12ToPlanesIpp)->Unit(benchmark::kMicrosecond);

void BM_Nv12ToPlanesLibyuv(benchmark::State& state)
{
    SmPictures pictures;
    for (auto _ : state)
    {
        libyuv::NV12ToI420(pictures.Luma(), kPitch, pictures.Chroma(), kPitch, pictures.m_y.data(), kWidth,
                           pictures.m_u.data(), kWidth / 2, pictures.m_v.data(), kWidth / 2, kWidth, kHeight);
        benchmark::DoNotOptimize(pictures.m_v.data());
    }
}
BENCHMARK(BM_Nv12ToPlanesLibyuv)->Unit(benchmark::kMicrosecond);
} // namespace
