/*
 * Saves small pictures as bitmaps and compares the files with three references: literal bytes and
 * header values, the header fields as python unpacks them, and the picture ffmpeg decodes.
 * Failures are provoked with a missing directory and with a process limit on file size, and the
 * error's message, code and location are compared. Each test writes into its own temporary
 * directory.
 */
#include "MediaProcessing/Image/ImageFileHelpers.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "Primitives/File/FileError.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using NmTestSupport::CmTempDirectory;
using NmTestSupport::CommandOutput;
using NmTestSupport::ShellQuoted;

namespace
{
CmImage Picture(color_format_t format, uint64_t width, uint64_t height, unsigned seed = 1)
{
    return MakePicture(format, width, height, NmColorFormatGroups::IsYCbCrGroup(format) ? BT601 : NotApplicable, seed);
}

// The fields of both headers as python's struct module reads them.
std::string Headers(const std::string& path)
{
    // The format string is little-endian without padding and covers 14 + 40 = 54 bytes; width and
    // height are read as signed numbers, so a top-down file would show a negative height.
    return NmTestSupport::ReferenceOutput(
        NmTestSupport::PythonCommand() + " -c " +
            ShellQuoted("import struct, sys; "
                        "print(*struct.unpack('<2sIHHIIiiHHIIiiII', open(sys.argv[1], 'rb').read(54)))") +
            " " + ShellQuoted(path),
        {{path}, {}});
}

void ExpectFileError(const std::function<void()>& action, const std::string& message, uint32_t code)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmFile::CmFileError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
        EXPECT_EQ(code, e.GetErrorCode());
        // Searching backwards from position 0 can match at the start alone, so 0 means that the
        // location begins with this function.
        EXPECT_EQ(0u, e.GetLocation().rfind("NmMediaProcessing::CmImageFileHelpers::SaveAsWindowsBitmap (", 0))
            << e.GetLocation();
    }
}

// Files may grow to `bytes` while the object lives; writes beyond fail instead of raising a signal.
class CmFileSizeLimit
{
public:
    // The limit and the signal handling belong to the whole process, so other files written
    // meanwhile are limited too; keep the scope small.
    explicit CmFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process; once ignored, a write beyond the limit fails with
        // an error the stream can report. It is ignored before the limit goes down.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered: an unprivileged process could not raise a lowered hard
        // limit again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CmFileSizeLimit()
    {
        // The limit goes back first, so that no write can meet the low limit with the default
        // handler in place.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    CmFileSizeLimit(const CmFileSizeLimit&) = delete;
    CmFileSizeLimit& operator=(const CmFileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
};
} // namespace

TEST(ImageFileHelpers, HeadersAndPaddedRowsBottomUp)
{
    CmTempDirectory directory;
    const std::string path = directory / "red.bmp";
    CmImage red;
    red.Allocate(1, 1, RGB24, 0);
    uint8_t* pixel = red.Allocator().GetWriteablePlane(0).GetData();
    pixel[0] = 255;
    pixel[1] = 0;
    pixel[2] = 0;
    CmImageFileHelpers::SaveAsWindowsBitmap(path, red);
    const std::vector<uint8_t> file = ReadFile(path);
    // 54 header bytes and one row of 3 pixel bytes padded to 4.
    ASSERT_EQ(58u, file.size());
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x00}), std::vector<uint8_t>(file.begin() + 54, file.end()));
    EXPECT_EQ("b'BM' 58 0 0 54 40 1 1 1 24 0 4 0 0 0 0\n", Headers(path));

    // Rows of 6 pixel bytes and 2 zero bytes, the bottom row first.
    const CmImage square = Picture(BGR24, 2, 2);
    CmImageFileHelpers::SaveAsWindowsBitmap(path, square);
    const std::vector<uint8_t> rows = ReadFile(path);
    ASSERT_EQ(70u, rows.size());
    EXPECT_EQ("b'BM' 70 0 0 54 40 2 2 1 24 0 16 0 0 0 0\n", Headers(path));
    for (uint64_t y = 0; y < 2; ++y)
    {
        // Row 1 of the picture starts at byte 54, row 0 at 54 + 8 = 62.
        const size_t row = 54 + (1 - y) * 8;
        for (uint64_t b = 0; b < 6; ++b)
            EXPECT_EQ(square.Allocator().GetPlane(0).GetPixelAddress(0, y)[b], rows[row + b]);
        EXPECT_EQ(0, rows[row + 6]);
        EXPECT_EQ(0, rows[row + 7]);
    }

    // A larger file in its place is replaced.
    CmImageFileHelpers::SaveAsWindowsBitmap(path, Picture(RGB24, 33, 20));
    // The first file has 54 + 20 * 100 = 2054 bytes; 58 afterwards shows that nothing of it is
    // left behind the small one.
    CmImageFileHelpers::SaveAsWindowsBitmap(path, red);
    EXPECT_EQ(58u, ReadFile(path).size());
}

// Whatever the format, ffmpeg reads the stored picture back in blue-green-red; the orientation
// is not applied and alpha is dropped.
TEST(ImageFileHelpers, FilesOfEveryFormatDecodeToThePicture)
{
    CmTempDirectory directory;
    const color_format_t formats[] = {Gray, RGB24, BGR24,           RGB32,           BGR32,
                                      RGBA, BGRA,  YCbCr420_Planar, YCbCr422_Planar, YCbCr444_Planar};
    for (color_format_t format : formats)
        for (const auto& [width, height] : {std::pair<uint64_t, uint64_t>{37, 21}, {16, 10}})
            for (const SmImageOrientation orientation : {SmImageOrientation{}, SmImageOrientation{1, true, false}})
            {
                SCOPED_TRACE(::testing::Message() << "format " << format << ", " << width << "x" << height
                                                  << ", quarter turns " << orientation.m_quarterTurns);
                CmImage image = Picture(format, width, height, static_cast<unsigned>(format + width));
                image.GetAttributes().m_orientation = orientation;
                const std::vector<uint8_t> before = Raw(image);
                const std::string path = directory / "picture.bmp";
                CmImageFileHelpers::SaveAsWindowsBitmap(path, image);
                EXPECT_EQ(before, Raw(image));
                // Rows round up to four bytes: 37 pixels make 111, stored as 112, so 21 rows give
                // 2406 bytes; 16 pixels make 48 and need no padding.
                EXPECT_EQ(54 + height * ((3 * width + 3) / 4 * 4), ReadFile(path).size());

                // A 4:2:0 picture of odd height is 4:2:2 on the way.
                CmImage expected = image;
                // With 21 rows the last chroma row belongs to row 20 alone; upside down it would
                // have to serve row 0 alone, while chroma rows in a 4:2:0 picture serve rows in
                // pairs from the top.
                if (format == YCbCr420_Planar && height % 2 == 1)
                    CmImageColorFormatConvert(YCbCr422_Planar, 0).Execute(expected);
                CmImageColorFormatConvert(BGR24, 0).Execute(expected);
                EXPECT_EQ(Raw(expected), NmFfmpegTest::FfmpegDecode(path, "bgr24"));
            }
}

TEST(ImageFileHelpers, FailuresToOpenAndToWriteAreReported)
{
    CmTempDirectory directory;
    const CmImage image = Picture(RGB24, 64, 64);
    const std::string missing = directory / "missing/picture.bmp";
    ExpectFileError([&] { CmImageFileHelpers::SaveAsWindowsBitmap(missing, image); },
                    "Cannot open bitmap file \"" + missing + "\" for writing", 10);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string limited = directory / "limited.bmp";
    {
        // The file would need 54 + 64 * 192 = 12342 bytes, so writing stops inside the pixel rows.
        const CmFileSizeLimit limit(1000);
        ExpectFileError([&] { CmImageFileHelpers::SaveAsWindowsBitmap(limited, image); },
                        "Cannot write data to bitmap file \"" + limited + "\"", 15);
    }
    // What was written stays.
    EXPECT_EQ(1000u, std::filesystem::file_size(limited));
    {
        // A file small enough to wait in the stream's buffer until it is closed.
        const CmFileSizeLimit limit(40);
        // All 58 bytes fit the buffer, so the failure shows only at the flush that
        // SaveAsWindowsBitmap does before it checks the stream.
        ExpectFileError([&] { CmImageFileHelpers::SaveAsWindowsBitmap(limited, Picture(RGB24, 1, 1)); },
                        "Cannot write data to bitmap file \"" + limited + "\"", 15);
    }

    // Pictures the flip cannot handle fail before a file is opened.
    const std::string nv12 = directory / "nv12.bmp";
    NmImageTest::ExpectIntegrityError(
        [&] { CmImageFileHelpers::SaveAsWindowsBitmap(nv12, MakePicture(NV12, 8, 8, BT601, 1)); },
        "Mirroring is not supported for the given pixel stride", 1);
    EXPECT_FALSE(std::filesystem::exists(nv12));
}
