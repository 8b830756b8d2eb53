// The motion level grid: scenes that ffmpeg draws at test time, whose changed pixels are known
// boxes, against a plain-Python count packed with struct; the compressed form inflated by
// Python's zlib; both forms read back through the reader; cell widths, ranges and refusals.
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/DataCompressor.h"
#include "MediaProcessing/Utilities/MotionDetection/MlgQueryDetails.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionSceneTestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmMotionTest;
using NmTestSupport::ShellQuoted;

namespace
{
struct SmGridCase
{
    uint64_t columns;
    uint64_t rows;
    double sensitivity;
};

// What testdata/MotionDetection/grid_reference.py makes of the raw frames.
std::vector<uint8_t> ReferenceGrid(const std::vector<uint8_t>& frames, const SmPixelFormat& f, uint64_t width,
                                   uint64_t height, const SmGridCase& c, uint64_t storedWidth, uint64_t storedHeight)
{
    NmTestSupport::CmTempDirectory directory;
    std::ofstream(directory / "frames", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
    std::ostringstream command;
    command.precision(17);
    command << NmTestSupport::PythonCommand() + " "
            << ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/MotionDetection/grid_reference.py").string())
            << " " << ShellQuoted(directory / "grid") << " " << ShellQuoted(directory / "frames") << " " << f.name
            << " " << width << " " << height << " " << c.columns << " " << c.rows << " " << c.sensitivity << " "
            << f.range << " " << storedWidth << " " << storedHeight;
    int status = -1;
    NmTestSupport::CommandOutput(command.str(), &status);
    EXPECT_EQ(0, status) << command.str();
    return NmTestSupport::ReadFileBytes(directory / "grid");
}

std::vector<uint8_t> Bytes(const SmCompressedData& data)
{
    return std::vector<uint8_t>(data.m_data.get(), data.m_data.get() + data.m_size);
}

// Python's zlib inflation of a compressed form's stream, and whether its trailer is the
// Adler-32 Python computes.
std::pair<std::vector<uint8_t>, bool> InflateWithPython(const std::vector<uint8_t>& compressed)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(compressed.data() + 4),
               static_cast<std::streamsize>(compressed.size() - 4));
    int status = -1;
    std::istringstream line(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " +
            ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/MotionDetection/inflate.py").string()) + " " +
            ShellQuoted(path),
        &status));
    EXPECT_EQ(0, status);
    std::string name, adler32, trailer;
    line >> name >> adler32 >> trailer;
    return {NmTestSupport::ReadFileBytes(path + ".out"), adler32 == trailer && !trailer.empty()};
}

struct SmRead
{
    uint64_t columns = 0;
    uint64_t rows = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    double sensitivity = 0;
    std::vector<uint64_t> values;

    bool operator==(const SmRead&) const = default;
};

SmRead ReadBack(const std::vector<uint8_t>& bytes)
{
    CmMlgQueryDetails query(bytes.data(), bytes.size());
    return {query.GetNumberOfColumns(), query.GetNumberOfRows(), query.GetImageWidth(),
            query.GetImageHeight(),     query.GetSensitivity(),  query.GetValues()};
}

// Updates a grid over the pair and checks both of its forms: the plain one against the Python
// reference, the compressed one read back alike and, with `inflate`, inflated by Python.
void ExpectGridAsReference(const CmImage& previous, const CmImage& current, const SmGridCase& c,
                           const std::vector<uint8_t>& reference, bool inflate, uint64_t changed = 0)
{
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows << " at " << c.sensitivity);
    CmMotionLevelGrid grid(std::make_shared<CmDataCompressor>());
    grid.Update(previous, current, c.columns, c.rows, c.sensitivity);
    const std::vector<uint8_t> plain = Bytes(grid.Serialize(false));
    EXPECT_EQ(reference, plain);
    const std::vector<uint8_t> compressed = Bytes(grid.Serialize(true));
    ASSERT_GT(compressed.size(), 4u);
    EXPECT_EQ("0zlm", std::string(compressed.begin(), compressed.begin() + 4));
    if (inflate)
    {
        const auto [inflated, checksumHolds] = InflateWithPython(compressed);
        EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 4, plain.end()), inflated);
        EXPECT_TRUE(checksumHolds);
    }
    const SmRead read = ReadBack(plain);
    EXPECT_EQ(read, ReadBack(compressed));
    if (changed != 0)
    {
        EXPECT_EQ(changed, std::accumulate(read.values.begin(), read.values.end(), uint64_t{0}));
    }
}

const SmGridCase kCases[] = {{4, 3, 0.9}, {8, 6, 0.5}, {64, 48, 0.9}, {5, 7, 0.8}};
} // namespace

// In every format the cells hold the scene's changed pixels: all 216 of them at sensitivity 0.9.
TEST(MotionLevelGrid, ScenesGiveThePythonCountInBothForms)
{
    for (const SmPixelFormat& f : kFormats)
    {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> frames = BoxesScene(f.name);
        size_t at = 0;
        const CmImage previous = FromRaw(frames, at, f, kSceneWidth, kSceneHeight);
        const CmImage current = FromRaw(frames, at, f, kSceneWidth, kSceneHeight);
        ASSERT_EQ(frames.size(), at);
        for (const SmGridCase& c : kCases)
            ExpectGridAsReference(previous, current, c,
                                  ReferenceGrid(frames, f, kSceneWidth, kSceneHeight, c, kSceneWidth, kSceneHeight),
                                  &c == kCases, c.sensitivity == 0.9 ? kBoxesChangedPixels : 0);
    }
}

// A scene stored with one quarter turn, as ffmpeg turns it clockwise, gives the upright cells;
// the header keeps the stored size.
TEST(MotionLevelGrid, ATurnedSceneGivesTheUprightCells)
{
    const std::vector<uint8_t> upright = BoxesScene(kGray.name);
    const auto [previous, current] = BoxesPair(kGray, true);
    for (const SmGridCase& c : kCases)
        ExpectGridAsReference(previous, current, c,
                              ReferenceGrid(upright, kGray, kSceneWidth, kSceneHeight, c, kSceneHeight, kSceneWidth),
                              false, c.sensitivity == 0.9 ? kBoxesChangedPixels : 0);
}

// Thresholds follow from the sensitivity: at 0.9 a difference of 26 counts and 25 does not
// (255 levels); video-range luma has 219. Sensitivity 0 counts nothing, 1 every change.
TEST(MotionLevelGrid, ThresholdsOfTheSensitivity)
{
    const uint8_t differences[] = {0, 1, 21, 22, 23, 25, 26, 27, 109, 110, 127, 128, 219, 220, 255};
    for (const SmPixelFormat& f : {kGray, kFormats[1]})
    {
        SCOPED_TRACE(f.name);
        const uint64_t width = 16;
        const uint64_t height = 2;
        CmImage previous = MakeImage(width, height, f.format, f.subformat, 0);
        CmImage current = MakeImage(width, height, f.format, f.subformat, 0);
        for (uint64_t i = 0; i < std::size(differences); ++i)
        {
            SetPixel(current, i, [&](uint8_t* p) { *p = differences[i]; });
            // The second row changes the other way.
            SetPixel(previous, width + i, [&](uint8_t* p) { *p = differences[i]; });
        }
        std::vector<uint8_t> frames;
        for (const CmImage* image : {&previous, &current})
            for (uint64_t p = 0; p < image->Allocator().GetNumberOfPlanes(); ++p)
            {
                const auto& plane = image->Allocator().GetPlane(p);
                for (uint64_t y = 0; y < plane.GetHeight(); ++y)
                    frames.insert(frames.end(), plane.GetPixelAddress(0, y),
                                  plane.GetPixelAddress(0, y) + plane.GetWidth());
            }
        for (const double sensitivity : {0.9, 0.5, 0.0, 1.0, 0.91})
        {
            const SmGridCase c{width, height, sensitivity};
            ExpectGridAsReference(previous, current, c, ReferenceGrid(frames, f, width, height, c, width, height),
                                  false);
        }
        CmMotionLevelGrid grid(nullptr);
        grid.Update(previous, current, 16, 1, 0.9);
        const std::vector<uint8_t> bytes = Bytes(grid.Serialize(false));
        const std::vector<uint64_t> counted = ReadBack(bytes).values;
        // Per column: both rows count from 26 (255 levels) or from 22 (219 levels) on.
        const uint8_t from = f.range == 255.0 ? 26 : 22;
        for (uint64_t i = 0; i < std::size(differences); ++i)
            EXPECT_EQ(differences[i] >= from ? 2u : 0u, counted[i]) << int{differences[i]};
    }
}

namespace
{
// Every pixel of the pair changed, by 200.
std::pair<CmImage, CmImage> ChangedPair(uint64_t width, uint64_t height, color_format_t format = Gray,
                                        color_subformat_t subformat = FullRange)
{
    return {MakeImage(width, height, format, subformat, 0), MakeImage(width, height, format, subformat, 200)};
}

} // namespace

// Cells take the fewest bytes that hold the most pixels one cell can have, from update to
// update; the serialised length follows.
TEST(MotionLevelGrid, CellWidthFollowsTheLargestCell)
{
    const struct
    {
        uint64_t width, height, columns, rows;
        uint64_t encoding;
        std::vector<uint64_t> cells;
    } cases[] = {
        {16, 16, 4, 4, 1, std::vector<uint64_t>(16, 16)},
        {320, 240, 2, 2, 2, {19200, 19200, 19200, 19200}},
        {640, 480, 1, 1, 4, {307200}},
        // 15 x 17 = 255 pixels fit one byte, 16 x 16 = 256 do not.
        {30, 34, 2, 2, 1, {255, 255, 255, 255}},
        {32, 32, 2, 2, 2, {256, 256, 256, 256}},
        // Ten columns of ten pixels: [0, 3), [3, 5), [5, 8), [8, 10) for four columns.
        {10, 1, 4, 1, 1, {3, 2, 3, 2}},
        // More columns than pixels: [0, 1), [1, 1), [1, 2), [2, 2), [2, 3); the empty cells read 0.
        {3, 1, 5, 1, 1, {1, 0, 1, 0, 1}},
    };
    CmMotionLevelGrid grid(std::make_shared<CmDataCompressor>());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.columns << "x" << c.rows);
        const auto [previous, current] = ChangedPair(c.width, c.height);
        grid.Update(previous, current, c.columns, c.rows, 1.0);
        const std::vector<uint8_t> bytes = Bytes(grid.Serialize(false));
        EXPECT_EQ(28 + c.columns * c.rows * c.encoding, bytes.size());
        EXPECT_EQ(c.encoding, bytes.at(24));
        const SmRead read = ReadBack(bytes);
        EXPECT_EQ(c.cells, read.values);
        EXPECT_EQ(ReadBack(Bytes(grid.Serialize(true))), read);
    }
}

// The grid spans 1 ms after the previous image to the current one; sensitivity 0.5 is stored as
// 32767.
TEST(MotionLevelGrid, TimesAndSensitivityOfTheHeader)
{
    auto [previous, current] = ChangedPair(8, 8, RGB24, NotApplicable);
    previous.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(1700000000000);
    current.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(1700000000040);
    CmMotionLevelGrid grid(nullptr);
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(), grid.GetBeginTimeStamp());
    grid.Update(previous, current, 2, 2, 0.5);
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1700000000001), grid.GetBeginTimeStamp());
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1700000000040), grid.GetEndTimeStamp());
    const std::vector<uint8_t> bytes = Bytes(grid.Serialize(false));
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x7F, 0, 0}), std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24));
    EXPECT_DOUBLE_EQ(32767 / 65535.0, ReadBack(bytes).sensitivity);
}

// Images that cannot be compared, zero cells and grids whose serialised length would pass 32
// bits are refused, and a grid that was not updated successfully cannot be serialised.
TEST(MotionLevelGrid, RefusalsLeaveNothingToSerialize)
{
    const auto [previous, current] = ChangedPair(4, 4);
    const auto [nv12Before, nv12After] = ChangedPair(4, 4, NV12, BT601);
    const auto [bgr, bgrCurrent] = ChangedPair(4, 4, BGR24, NotApplicable);
    const auto [bgr32, bgr32Current] = ChangedPair(4, 4, BGR32, NotApplicable);
    const char* const Unsupported = "Color sub-format 2 not supported for RGB motion detection";
    const struct
    {
        const char* name;
        std::function<void(CmMotionLevelGrid&)> update;
        std::pair<int32_t, std::string> error;
    } cases[] = {
        {"NV12", [&](CmMotionLevelGrid& g) { g.Update(nv12Before, nv12After, 2, 2, 0.5); }, {1, Unsupported}},
        {"formats differ",
         [&](CmMotionLevelGrid& g) { g.Update(bgr, bgr32Current, 2, 2, 0.5); },
         {3, "Image color formats for motion detection must be identical"}},
        {"no columns",
         [&](CmMotionLevelGrid& g) { g.Update(previous, current, 0, 2, 0.5); },
         {1, "Motion level grid needs at least one column and one row"}},
        // 65536 x 65536 one-byte cells: 4 GiB and 28 bytes, which 32 bits cannot say.
        {"length beyond 32 bits",
         [&](CmMotionLevelGrid& g) { g.Update(previous, current, 65536, 65536, 0.5); },
         {1, "Motion level grid too large for its serialised form"}},
        {"columns beyond 32 bits",
         [&](CmMotionLevelGrid& g) { g.Update(previous, current, uint64_t{1} << 32, 1, 0.5); },
         {1, "Motion level grid too large for its serialised form"}},
    };
    const std::pair<int32_t, std::string> notValid = {1, "Motion level grid serialised before a successful update"};
    CmMotionLevelGrid fresh(nullptr);
    EXPECT_EQ(notValid, IntegrityErrorOf([&] { fresh.Serialize(false); }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmMotionLevelGrid grid(std::make_shared<CmDataCompressor>());
        grid.Update(previous, current, 2, 2, 0.5);
        EXPECT_EQ(c.error, IntegrityErrorOf([&] { c.update(grid); }));
        EXPECT_EQ(notValid, IntegrityErrorOf([&] { grid.Serialize(false); }));
        EXPECT_EQ(notValid, IntegrityErrorOf([&] { grid.Serialize(true); }));
    }
}
