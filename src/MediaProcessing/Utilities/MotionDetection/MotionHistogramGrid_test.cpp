// The motion histogram grid: a cell worked out by hand, the scenes ffmpeg draws held against the
// level grid of every threshold, the round trip through the serialised form, and the reader's
// refusals of bytes packed by Python.
#include "MediaProcessing/Utilities/MotionDetection/MotionHistogramGrid.h"

#include "MediaProcessing/Utilities/MotionDetection/MlgQueryDetails.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionSceneTestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/StringUtils.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmMotionTest;

namespace
{

// Returns a copy, which stays valid when the grid is updated or destroyed afterwards.
std::vector<uint8_t> Serialized(ImImplementationMotionHistogramGrid& grid)
{
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    grid.Serialize(data, length);
    return std::vector<uint8_t>(data, data + length);
}

// The entry type is fixed when the grid is built, so it has to be picked from the header before
// the cells are read. Encodings other than 1 and 2 fall to the widest type.
std::unique_ptr<ImImplementationMotionHistogramGrid> ForEncoding(uint32_t encoding)
{
    switch (encoding)
    {
    case 1: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned char>>();
    case 2: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned short>>();
    default: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned int>>();
    }
}

// A grid filled from bytes, as a reader of the form would do it.
std::unique_ptr<ImImplementationMotionHistogramGrid> Deserialized(const std::vector<uint8_t>& bytes)
{
    // The header is read without a length check, so `bytes` must hold at least 32 bytes.
    const SmMotionHistogramGridHeader header = ReadMotionHistogramGridHeader(bytes.data());
    auto grid = ForEncoding(header.m_encoding);
    grid->Deserialize(header, bytes.data(), bytes.size());
    return grid;
}
} // namespace

// Four pixels that differ by 0, 3, 3 and 10: eleven entries, the largest difference first.
TEST(MotionHistogramGrid, ACellCountsThePixelsFromEachLevelUp)
{
    CmImage previous = MakeImage(2, 2, Gray, FullRange, 20);
    CmImage current = MakeImage(2, 2, Gray, FullRange, 20);
    // Held against the fill of 20; 17 lies below it and still counts as a difference of 3, as the
    // sign is dropped.
    const uint8_t values[] = {20, 23, 17, 30};
    for (uint64_t i = 0; i < 4; ++i)
        SetPixel(current, i, [&](uint8_t* p) { *p = values[i]; });
    CmMotionHistogramGrid grid;
    grid.Update(previous, current, 1, 1);
    // Taken after Update, which may replace the implementation when the entry size changes; an
    // earlier reference would then dangle.
    ImImplementationMotionHistogramGrid& cells = grid.GetImplementation();
    const std::vector<uint8_t> bytes = Serialized(cells);
    ASSERT_EQ(32u + 11, bytes.size());
    // The 10 is the largest difference, followed by the counts for levels 1 to 10: three pixels
    // reach levels 1, 2 and 3, and one pixel reaches levels 4 to 10.
    EXPECT_EQ((std::vector<uint8_t>{10, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1}),
              std::vector<uint8_t>(bytes.begin() + 32, bytes.end()));
    // Level 0 has no stored entry: all 4 pixels reach it. A level above the largest difference,
    // such as 11, counts none.
    EXPECT_EQ(4u, cells.GetValue(0, 0, 0));
    EXPECT_EQ(3u, cells.GetValue(0, 0, 3));
    EXPECT_EQ(1u, cells.GetValue(0, 0, 10));
    EXPECT_EQ(0u, cells.GetValue(0, 0, 11));
    uint32_t histogram[256];
    cells.GetHistogram(0, 0, histogram);
    const std::vector<uint32_t> expected = {4, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1};
    // The array starts uninitialised, so this also shows that GetHistogram writes all 256 entries,
    // with zeros after level 10.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(i < expected.size() ? expected[i] : 0u, histogram[i]) << i;

    // Still images: one entry per cell.
    grid.Update(previous, previous, 3, 2);
    // Each record shrinks to its largest difference of 0. The grid has 3 columns over an image 2
    // pixels wide, which is accepted as well.
    EXPECT_EQ(32u + 6, Serialized(grid.GetImplementation()).size());
}

// Asking the histogram of a scene for level t gives the level grid of threshold t, in every
// format; the serialised form fills a grid that answers alike and serialises to the same bytes.
TEST(MotionHistogramGrid, ScenesAnswerAsTheLevelGridOfEveryThreshold)
{
    for (const SmPixelFormat& f : kFormats)
    {
        SCOPED_TRACE(f.name);
        const auto [previous, current] = BoxesPair(f);
        CmMotionHistogramGrid grid;
        grid.Update(previous, current, 8, 6);
        ImImplementationMotionHistogramGrid& cells = grid.GetImplementation();
        const std::vector<uint8_t> bytes = Serialized(cells);
        const SmMotionHistogramGridHeader header = ReadMotionHistogramGridHeader(bytes.data());
        EXPECT_EQ(MotionHistogramGridMagic, header.m_magic);
        EXPECT_EQ(bytes.size(), header.m_totalLength);
        EXPECT_EQ(f.range, header.m_lumaRange);
        EXPECT_EQ(kSceneWidth, header.m_imageWidth);
        // Filled from the bytes alone, without the images, so equal bytes and equal answers show
        // that the form carries all that the queries below need.
        const std::unique_ptr<ImImplementationMotionHistogramGrid> read = Deserialized(bytes);
        EXPECT_EQ(bytes, Serialized(*read));
        // Only the plain form is asked for, so the grid works without a compressor.
        CmMotionLevelGrid levels(nullptr);
        for (const double sensitivity : {1.0, 0.9, 0.8, 0.5, 0.3})
        {
            levels.Update(previous, current, 8, 6, sensitivity);
            const std::vector<uint8_t> plain = [&]
            {
                // The block frees its bytes when the lambda returns, so they are copied to a
                // vector that outlives the query borrowing them.
                const SmCompressedData block = levels.Serialize(false);
                return std::vector<uint8_t>(block.m_data.get(), block.m_data.get() + block.m_size);
            }();
            CmMlgQueryDetails query(plain.data(), plain.size());
            // The smallest difference that counts at this sensitivity, with the fraction cut off.
            // Sensitivity 1.0 gives level 1; 0.5 gives 110 for range 219 (109.5 + 1) and 128 for
            // range 255 (127.5 + 1).
            const auto threshold = static_cast<uint32_t>((1.0 - sensitivity) * f.range + 1.0);
            for (uint32_t r = 0; r < 6; ++r)
                for (uint32_t c = 0; c < 8; ++c)
                {
                    // The level grid keeps its cells row by row, so column 3 of row 2 is value 2 *
                    // 8 + 3 = 19.
                    EXPECT_EQ(query.GetValues()[r * 8 + c], cells.GetValue(c, r, threshold)) << c << "," << r;
                    EXPECT_EQ(cells.GetValue(c, r, threshold), read->GetValue(c, r, threshold));
                }
        }
        // Level 0 is the cell's pixel count. The records start at level 1, so the read grid has to
        // derive it from the sizes in the header.
        EXPECT_EQ(kSceneWidth / 8 * kSceneHeight / 6, read->GetValue(3, 2, 0));
    }
}

// The script writes the grids to a temporary directory along with cases.txt, whose lines hold a
// file name, a tab, and either "ok" or the message of the expected refusal.
TEST(MotionHistogramGrid, BytesPackedByPythonReadOrAreRefused)
{
    NmTestSupport::CmTempDirectory directory;
    // Starts as a failure, so a status that is not filled in cannot pass for success.
    int status = -1;
    NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " +
            NmTestSupport::ShellQuoted(
                (NmTestSupport::SourceDirectory() / "testdata/MotionDetection/make_histogram_grids.py").string()) +
            " " + NmTestSupport::ShellQuoted(directory.Path().string()),
        &status);
    ASSERT_EQ(0, status);
    std::ifstream cases(directory / "cases.txt");
    size_t count = 0;
    for (std::string line; std::getline(cases, line); ++count)
    {
        const std::vector<std::string> f = NmCommon::Split(line, "\t");
        SCOPED_TRACE(f.at(0));
        const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(directory / f[0]);
        // Guards the header read below, which takes 32 bytes unchecked.
        ASSERT_GE(bytes.size(), 32u);
        const SmMotionHistogramGridHeader header = ReadMotionHistogramGridHeader(bytes.data());
        const auto grid = ForEncoding(header.m_encoding);
        const auto error = IntegrityErrorOf([&] { grid->Deserialize(header, bytes.data(), bytes.size()); });
        if (f.at(1) == "ok")
        {
            // The helper reports -1 when nothing was thrown; the message is printed if something
            // was.
            EXPECT_EQ(-1, error.first) << error.second;
            EXPECT_EQ(bytes, Serialized(*grid));
        }
        else
        {
            EXPECT_EQ(std::make_pair(1, f[1]), error);
            // A refused read must also leave the grid invalid, so that no partly filled cells can
            // be written out.
            EXPECT_EQ(std::make_pair(1, std::string("Cannot serialize invalid motion histogram grid")),
                      IntegrityErrorOf([&] { Serialized(*grid); }));
        }
    }
    // A missing or empty cases.txt runs the loop zero times, and this count makes that fail.
    EXPECT_EQ(14u, count);
}

// Covers three ways to an invalid grid: no update yet, images that cannot be compared, and a row
// count of zero.
TEST(MotionHistogramGrid, RefusalsLeaveNothingToSerialize)
{
    const std::pair<int32_t, std::string> notValid = {1, "Cannot serialize invalid motion histogram grid"};
    CmMotionHistogramGrid fresh;
    EXPECT_EQ(notValid, IntegrityErrorOf([&] { Serialized(fresh.GetImplementation()); }));
    const CmImage previous = MakeImage(4, 4, Gray, BT601, 0);
    const CmImage current = MakeImage(4, 4, Gray, BT601, 9);
    // Same size and format as the others, but another luma range, which alone makes the pair
    // incomparable.
    const CmImage other = MakeImage(4, 4, Gray, FullRange, 9);
    for (const auto& update :
         std::vector<std::function<void(CmMotionHistogramGrid&)>>{
             [&](CmMotionHistogramGrid& g) { g.Update(previous, other, 2, 2); },
             [&](CmMotionHistogramGrid& g) { g.Update(previous, current, 2, 0); }})
    {
        // Begins with a successful update, so that the refusal has a valid result to discard.
        CmMotionHistogramGrid grid;
        grid.Update(previous, current, 2, 2);
        // Range 219 belongs to BT601 and shows that the first update took effect.
        EXPECT_EQ(219u, ReadMotionHistogramGridHeader(Serialized(grid.GetImplementation()).data()).m_lumaRange);
        // Any integrity error will do here; what counts is the state it leaves behind.
        EXPECT_NE(-1, IntegrityErrorOf([&] { update(grid); }).first);
        EXPECT_EQ(notValid, IntegrityErrorOf([&] { Serialized(grid.GetImplementation()); }));
    }
}
