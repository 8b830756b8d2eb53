/*
 * Times picture operations of CmImageBufferHelpers next to libyuv calls that do comparable work. A
 * timed function first builds its own SmPictures, which stays out of the measurement, then repeats
 * a single call for as long as the benchmark library asks, and last reports the bytes handled
 * through Bytes. The helpers receive plane objects while libyuv receives raw pointers with int
 * strides, so the fixture offers both views of the same memory. No pixel is checked here: a wrong
 * result would still give a plausible figure.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"

#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/rotate_argb.h>

#include <random>

// The helpers that move whole pictures, against libyuv's routines for the same work, on one
// 1920 x 1080 four-byte picture and one 1920 x 1080 grey (one-byte) plane.

using namespace NmMediaProcessing;
using H = CmImageBufferHelpers;

namespace
{
constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

// The memory a benchmark works on: a and b as sources, out as a target of the same shape, and
// rotated as the target for quarter turns.
struct SmPictures
{
    explicit SmPictures(color_format_t format = BGRA)
    {
        // The fixed seed gives a helper and its libyuv partner the same bytes to work on, in this
        // run and the next. One generator runs through the three pictures in turn, so a and b
        // differ.
        std::mt19937 random(1);
        for (auto* allocator : {&a, &b, &out})
        {
            allocator->Allocate(kWidth, kHeight, format, 0);
            const auto& plane = allocator->GetWriteablePlane(0);
            for (uint64_t i = 0; i < plane.GetSizeInBytes(); ++i)
                plane.GetData()[i] = static_cast<uint8_t>(random());
        }
        // A quarter turn swaps the sides, so this target is 1080 wide and 1920 high.
        rotated.Allocate(kHeight, kWidth, format, 0);
    }
    const uint8_t* A() const { return a.GetPlane(0).GetData(); }
    const uint8_t* B() const { return b.GetPlane(0).GetData(); }
    uint8_t* Out() { return out.GetWriteablePlane(0).GetData(); }
    uint8_t* Rotated() { return rotated.GetWriteablePlane(0).GetData(); }
    // Taken from a but also passed for b and out, which holds because the three are allocated with
    // the same arguments. libyuv takes strides as int, hence the cast.
    int Stride() const { return static_cast<int>(a.GetPlane(0).GetRowStride()); }
    int RotatedStride() const { return static_cast<int>(rotated.GetPlane(0).GetRowStride()); }

    CmReferenceCountingImageAllocator a, b, out, rotated;
};

// Turns the iteration count into throughput, so call it after the loop, when the count is final.
// One iteration counts as 1920 * 1080 * 4 = 8,294,400 bytes, or 2,073,600 with pixelBytes 1; grey
// benchmarks must pass that 1. The picture is counted once, even where a blend reads two sources.
void Bytes(benchmark::State& state, uint64_t pixelBytes = 4)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight * pixelBytes));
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
    // Mirroring about the vertical axis reverses the pixels within each row, which is what
    // ARGBMirror does.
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
    // Width and height are those of the source; libyuv derives the swapped target shape from the
    // rotation mode.
    for (auto _ : state)
        libyuv::ARGBRotate(p.A(), p.Stride(), p.Rotated(), p.RotatedStride(), kWidth, kHeight, libyuv::kRotate90);
    Bytes(state);
}

void Blend(benchmark::State& state)
{
    SmPictures p;
    // The first source lies over the second, matching the foreground-then-background order of
    // ARGBBlend. The result goes to a third picture, so the inputs stay the same in all
    // iterations.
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

void GrayCopy(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::CopyPlaneContents(p.a.GetPlane(0), p.out.GetWriteablePlane(0));
    Bytes(state, 1);
}

void GrayCopyLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        libyuv::CopyPlane(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight);
    Bytes(state, 1);
}

void GraySet(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::SetPlaneContents(16, p.out.GetWriteablePlane(0));
    Bytes(state, 1);
}

void GraySetLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        libyuv::SetPlane(p.Out(), p.Stride(), kWidth, kHeight, 16);
    Bytes(state, 1);
}

void GrayMirror(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::FlipPlaneContents(p.a.GetPlane(0), p.out.GetWriteablePlane(0), ippAxsVertical);
    Bytes(state, 1);
}

// In place there is no second picture to write; libyuv's mirror needs one.
void GrayMirrorInPlace(benchmark::State& state)
{
    SmPictures p(Gray);
    // Each pass mirrors the result of the one before, so the picture alternates between two states
    // while the work stays the same.
    for (auto _ : state)
        H::FlipPlaneContents(p.a, ippAxsVertical);
    Bytes(state, 1);
}

void GrayMirrorLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        libyuv::MirrorPlane(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight);
    Bytes(state, 1);
}

// Rows in reverse order, in place (the vertical flip of an image); libyuv's peer copies the
// rows upward into a second picture.
void GrayFlipInPlace(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::FlipPlaneContents(p.a, ippAxsHorizontal);
    Bytes(state, 1);
}

void GrayFlipLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    // A negative height makes libyuv read the source from its last row upward. The cast comes
    // before the minus because kHeight is unsigned and negating it directly would wrap round.
    for (auto _ : state)
        libyuv::CopyPlane(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, -static_cast<int>(kHeight));
    Bytes(state, 1);
}

void GrayHalfTurn(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::FlipPlaneContents(p.a.GetPlane(0), p.out.GetWriteablePlane(0), ippAxsBoth);
    Bytes(state, 1);
}

void GrayHalfTurnLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        libyuv::RotatePlane(p.A(), p.Stride(), p.Out(), p.Stride(), kWidth, kHeight, libyuv::kRotate180);
    Bytes(state, 1);
}

void GrayRotate(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::Transpose(p.a.GetPlane(0), p.rotated.GetWriteablePlane(0), true, false);
    Bytes(state, 1);
}

void GrayRotateLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        libyuv::RotatePlane(p.A(), p.Stride(), p.Rotated(), p.RotatedStride(), kWidth, kHeight, libyuv::kRotate90);
    Bytes(state, 1);
}

// Counter-clockwise: the transposition written from the last row upward.
void GrayRotateLeft(benchmark::State& state)
{
    SmPictures p(Gray);
    for (auto _ : state)
        H::Transpose(p.a.GetPlane(0), p.rotated.GetWriteablePlane(0), false, true);
    Bytes(state, 1);
}

void GrayRotateLeftLibyuv(benchmark::State& state)
{
    SmPictures p(Gray);
    // libyuv counts its angles clockwise, so 270 degrees is the quarter turn to the left.
    for (auto _ : state)
        libyuv::RotatePlane(p.A(), p.Stride(), p.Rotated(), p.RotatedStride(), kWidth, kHeight, libyuv::kRotate270);
    Bytes(state, 1);
}
} // namespace

// A function runs only once it is registered here. Partners stand side by side so that their lines
// can be compared in the output.
BENCHMARK(Copy);
BENCHMARK(CopyLibyuv);
BENCHMARK(Mirror);
BENCHMARK(MirrorLibyuv);
BENCHMARK(Rotate);
BENCHMARK(RotateLibyuv);
BENCHMARK(Blend);
BENCHMARK(BlendLibyuv);
BENCHMARK(GrayCopy);
BENCHMARK(GrayCopyLibyuv);
BENCHMARK(GraySet);
BENCHMARK(GraySetLibyuv);
BENCHMARK(GrayMirror);
BENCHMARK(GrayMirrorInPlace);
BENCHMARK(GrayMirrorLibyuv);
BENCHMARK(GrayFlipInPlace);
BENCHMARK(GrayFlipLibyuv);
BENCHMARK(GrayHalfTurn);
BENCHMARK(GrayHalfTurnLibyuv);
BENCHMARK(GrayRotate);
BENCHMARK(GrayRotateLibyuv);
BENCHMARK(GrayRotateLeft);
BENCHMARK(GrayRotateLeftLibyuv);
