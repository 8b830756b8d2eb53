#include "Platform/Ipp/IppiResize.h"

#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

using namespace NmPlatform::NmIppDetail;

namespace
{
// On an axis of source length S and destination length D <= S, in units of 1/(S*D) of the
// picture: source pixel j covers [jD, (j+1)D), destination pixel i covers [iS, (i+1)S). A source
// pixel overlaps at most two destination pixels, since D <= S.
struct SmSplit
{
    int first;       // the destination pixel the source pixel starts in
    uint32_t weight; // its overlap with that pixel; D - weight goes to the next one
};

void SplitAxis(int source, int destination, SmSplit* splits)
{
    for (int j = 0; j < source; ++j)
    {
        const int64_t start = static_cast<int64_t>(j) * destination;
        const int first = static_cast<int>(start / source);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(first + 1) * source, start + destination);
        splits[j] = SmSplit{first, static_cast<uint32_t>(end - start)};
    }
}

struct SmLayout
{
    size_t columns; // SmSplit per source column
    size_t rows;    // SmSplit per source row
    size_t current; // uint32_t per source sample: the source rows of the destination row being summed
    size_t next;    // uint32_t per source sample: the parts of source rows for the next one
    size_t sums;    // uint64_t per destination sample: the finished rows reduced along
    size_t total;
};

// The pieces of the work buffer, each at a multiple of 8 bytes from its start.
SmLayout Layout(IppiSize srcSize, IppiSize dstSize, int channels)
{
    auto round = [](size_t bytes) { return (bytes + 7) / 8 * 8; };
    const size_t sourceSamples = static_cast<size_t>(srcSize.width) * static_cast<size_t>(channels);
    const size_t samples = static_cast<size_t>(dstSize.width) * static_cast<size_t>(channels);
    SmLayout layout{};
    layout.columns = 0;
    layout.rows = layout.columns + round(sizeof(SmSplit) * static_cast<size_t>(srcSize.width));
    layout.current = layout.rows + round(sizeof(SmSplit) * static_cast<size_t>(srcSize.height));
    layout.next = layout.current + round(sizeof(uint32_t) * sourceSamples);
    layout.sums = layout.next + round(sizeof(uint32_t) * sourceSamples);
    layout.total = layout.sums + sizeof(uint64_t) * samples;
    return layout;
}

bool CheckSizes(IppiSize srcSize, IppiSize dstSize)
{
    return CheckRegion(srcSize) == ippStsNoErr && CheckRegion(dstSize) == ippStsNoErr &&
           dstSize.width <= srcSize.width && dstSize.height <= srcSize.height;
}

// floor(n / d) for the sums of one picture: n below 2^41 and d below 2^31, so the quotient is
// below 256 and lies either on an integer or at least 1/d below the next one. The product with
// the rounded reciprocal misses n / d by less than 2^-44, which the bias of 2^-36 covers without
// reaching the next integer: the result is exact, without a 64-bit division per sample.
struct SmDivision
{
    explicit SmDivision(uint64_t divisor)
        : reciprocal(1.0 / static_cast<double>(divisor))
    {
    }
    Ipp8u operator()(uint64_t n) const
    {
        return static_cast<Ipp8u>(static_cast<double>(n) * reciprocal + 0x1p-36);
    }
    double reciprocal;
};

// Source rows are summed across, weighted by their overlap with the destination row, over the
// source width (each source sample is read once, in row order); a finished destination row is
// then reduced along, column weights times those sums. Sums across stay below 255 * height and
// fit 32 bits; the sums of a destination sample stay below 255 * width * height.
template <int Channels>
IppStatus SuperSample(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep, IppiSize dstSize,
                      Ipp8u* buffer)
{
    if (src == nullptr || dst == nullptr || buffer == nullptr)
        return ippStsNullPtrErr;
    if (!CheckSizes(srcSize, dstSize))
        return ippStsSizeErr;
    // Pieces of the buffer are used at 8-byte alignment; the reported size leaves room for it.
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % 8;
    Ipp8u* base = buffer + (misalignment == 0 ? 0 : 8 - misalignment);
    const SmLayout layout = Layout(srcSize, dstSize, Channels);
    auto* columns = reinterpret_cast<SmSplit*>(base + layout.columns);
    auto* rows = reinterpret_cast<SmSplit*>(base + layout.rows);
    auto* current = reinterpret_cast<uint32_t*>(base + layout.current);
    auto* next = reinterpret_cast<uint32_t*>(base + layout.next);
    auto* sums = reinterpret_cast<uint64_t*>(base + layout.sums);
    SplitAxis(srcSize.width, dstSize.width, columns);
    SplitAxis(srcSize.height, dstSize.height, rows);

    const size_t sourceSamples = static_cast<size_t>(srcSize.width) * Channels;
    const size_t samples = static_cast<size_t>(dstSize.width) * Channels;
    const uint32_t columnSpan = static_cast<uint32_t>(dstSize.width);
    const uint32_t rowSpan = static_cast<uint32_t>(dstSize.height);
    const uint64_t area = static_cast<uint64_t>(srcSize.width) * static_cast<uint64_t>(srcSize.height);
    const SmDivision divide(2 * area);
    std::memset(current, 0, sourceSamples * sizeof(uint32_t));
    std::memset(next, 0, sourceSamples * sizeof(uint32_t));
    int outputRow = 0;
    for (int k = 0; k < srcSize.height; ++k)
    {
        const Ipp8u* s = Row(src, srcStep, k);
        const uint32_t weight = rows[k].weight;
        const uint32_t rest = rowSpan - weight;
        for (size_t i = 0; i < sourceSamples; ++i)
            current[i] += weight * s[i];
        if (rest != 0)
            for (size_t i = 0; i < sourceSamples; ++i)
                next[i] += rest * s[i];
        // The destination row is complete when this source row reaches its lower edge.
        const bool complete = rest != 0 || static_cast<int64_t>(k + 1) * dstSize.height ==
                                               static_cast<int64_t>(outputRow + 1) * srcSize.height;
        if (!complete)
            continue;
        std::memset(sums, 0, samples * sizeof(uint64_t));
        for (int j = 0; j < srcSize.width; ++j)
        {
            const SmSplit split = columns[j];
            const uint32_t part = columnSpan - split.weight;
            const uint32_t* from = current + static_cast<size_t>(j) * Channels;
            uint64_t* to = sums + static_cast<size_t>(split.first) * Channels;
            for (int c = 0; c < Channels; ++c)
                to[c] += static_cast<uint64_t>(split.weight) * from[c];
            if (part != 0)
                for (int c = 0; c < Channels; ++c)
                    to[Channels + c] += static_cast<uint64_t>(part) * from[c];
        }
        Ipp8u* d = Row(dst, dstStep, outputRow);
        for (size_t i = 0; i < samples; ++i)
            d[i] = divide(2 * sums[i] + area);
        std::swap(current, next);
        std::memset(next, 0, sourceSamples * sizeof(uint32_t));
        ++outputRow;
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiSuperSamplingGetBufSize(IppiSize srcSize, IppiSize dstSize, int nChannel, int* bufferSize)
{
    if (bufferSize == nullptr)
        return ippStsNullPtrErr;
    if (!CheckSizes(srcSize, dstSize))
        return ippStsSizeErr;
    if (nChannel != 1 && nChannel != 3 && nChannel != 4)
        return ippStsBadArgErr;
    const size_t total = Layout(srcSize, dstSize, nChannel).total + 8;
    if (total > static_cast<size_t>(INT32_MAX))
        return ippStsSizeErr;
    *bufferSize = static_cast<int>(total);
    return ippStsNoErr;
}

IppStatus ippiSuperSampling_8u_C1R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<1>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}

IppStatus ippiSuperSampling_8u_C3R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<3>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}

IppStatus ippiSuperSampling_8u_C4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<4>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}
