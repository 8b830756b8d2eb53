#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"

#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

#include <random>

// The helpers that move whole pictures, against libyuv's routines for the same work, on one
// 1920 x 1080 four-byte picture.

using namespace NmMediaProcessing;
using H = CmImageBufferHelpers;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

struct SmPictures
{
    SmPictures()
    {
        std::mt19937 random(1);
        for (auto* allocator : {&a, &b, &out})
        {
            allocator->Allocate(kWidth, kHeight, BGRA, 0);
            const auto& plane = allocator->GetWriteablePlane(0);
            for (uint64_t i = 0; i < plane.GetSizeInBytes(); ++i)
                plane.GetData()[i] = static_cast<uint8_t>(random());
        }
        rotated.Allocate(kHeight, kWidth, BGRA, 0);
    }
    const uint8_t* A() const { return a.GetPlane(0).GetData(); }
    const uint8_t* B() const { return b.GetPlane(0).GetData(); }
    uint8_t* Out() { return out.GetWriteablePlane(0).GetData(); }
    int Stride() const { return static_cast<int>(a.GetPlane(0).GetRowStride()); }

    CmReferenceCountingImageAllocator a, b, out, rotated;
};

void Bytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight * 4));
}

void Copy(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        H::CopyPlaneContents(p.a.GetPlane(0), p.out.GetWriteablePlane(0));
    Bytes(state);
}

void CopyLibyuv(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        libyuv::ARGBCopy(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight);
    Bytes(state);
}

void Mirror(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        H::FlipPlaneContents(p.a.GetPlane(0), p.out.GetWriteablePlane(0), ippAxsVertical);
    Bytes(state);
}

void MirrorLibyuv(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        libyuv::ARGBMirror(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight);
    Bytes(state);
}

// A clockwise quarter turn: the transposition read from the last row upward.
void Rotate(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        H::Transpose(p.a.GetPlane(0), p.rotated.GetWriteablePlane(0), true, false);
    Bytes(state);
}

void RotateLibyuv(benchmark::State& state)
{
    SmPictures p;
    uint8_t* rotated = p.rotated.GetWriteablePlane(0).GetData();
    const int rotatedStride = static_cast<int>(p.rotated.GetPlane(0).GetRowStride());
    for (auto _ : state)
        libyuv::ARGBRotate(p.A(), p.Stride(), rotated, rotatedStride, kWidth, kHeight, libyuv::kRotate90);
    Bytes(state);
}

void Blend(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        H::AlphaBlend(ippAlphaOverPremul, p.a.GetPlane(0), p.b.GetPlane(0), p.out.GetWriteablePlane(0));
    Bytes(state);
}

// libyuv's blend is the premultiplied over as well (its result alpha is 255).
void BlendLibyuv(benchmark::State& state)
{
    SmPictures p;
    for (auto _ : state)
        libyuv::ARGBBlend(p.A(), p.Stride(), p.B(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight);
    Bytes(state);
}
} // namespace

BENCHMARK(Copy);
BENCHMARK(CopyLibyuv);
BENCHMARK(Mirror);
BENCHMARK(MirrorLibyuv);
BENCHMARK(Rotate);
BENCHMARK(RotateLibyuv);
BENCHMARK(Blend);
BENCHMARK(BlendLibyuv);
