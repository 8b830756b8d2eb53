/*
 * Makes test pictures and streams, and decodes them for comparison, by running ffmpeg, cjpeg,
 * djpeg and a Python script. Each command goes to ReferenceOutput with the files it reads and
 * writes, and its error output is joined to the normal one. The makers return an empty string on
 * success and otherwise a message with what the tool said; the decoders return an empty picture or
 * list on failure.
 */
#include "TestSupport/JpegFiles.h"

#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace NmTestSupport
{
std::string MakeTestPpm(const std::string& path, uint64_t width, uint64_t height, int frame)
{
    // The pattern comes in even sizes only: made one larger where needed and cropped.
    const std::string source =
        "testsrc2=size=" + std::to_string(width + width % 2) + "x" + std::to_string(height + height % 2) + ":rate=25";
    // Frames count from 0. The comma inside eq() is escaped because a plain one would end the
    // filter. The change to rgb24 comes before the crop, since ffmpeg rounds crops of formats with
    // subsampled colour and odd sizes would be lost.
    const std::string filter = "select=eq(n\\," + std::to_string(frame) +
                               "),format=rgb24,crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:0";
    int status = -1;
    const std::string output =
        ReferenceOutput("ffmpeg -v error -y -f lavfi -i " + source + " -vf " + ShellQuoted(filter) +
                            " -frames:v 1 -pix_fmt rgb24 " + ShellQuoted(path) + " 2>&1",
                        {{}, {path}}, &status);
    return status == 0 ? std::string() : "ffmpeg exit " + std::to_string(status) + ": " + output;
}

// The arguments go into the command unquoted, so one string can hold several switches.
std::string Cjpeg(const std::string& arguments, const std::string& input, const std::string& output)
{
    int status = -1;
    const std::string said =
        ReferenceOutput("cjpeg " + arguments + " -outfile " + ShellQuoted(output) + " " + ShellQuoted(input) + " 2>&1",
                        {{input}, {output}}, &status);
    return status == 0 ? std::string() : "cjpeg exit " + std::to_string(status) + ": " + said;
}

// With -pnm, djpeg writes P5 for grey and P6 for colour, the two kinds ReadPnm accepts.
SmRawPicture Djpeg(const std::string& arguments, const std::string& path, std::string* messages)
{
    CmTempDirectory directory;
    int status = -1;
    const std::string said = ReferenceOutput("djpeg " + arguments + " -pnm -outfile " +
                                                 ShellQuoted(directory / "out.pnm") + " " + ShellQuoted(path) + " 2>&1",
                                             {{path}, {directory / "out.pnm"}}, &status);
    // Handed over before the status is looked at, so the caller has the text after a failure too.
    if (messages != nullptr)
        *messages = said;
    // Exit status 2: decoded with warnings (a file that ends early, for one).
    return status == 0 || status == 2 ? ReadPnm(directory / "out.pnm") : SmRawPicture();
}

std::string MakeMxpeg(const std::string& path, int quality, const std::vector<std::string>& frames,
                      std::vector<SmMxpegFrame>& written)
{
    const std::string script = (SourceDirectory() / "testdata/mxpeg/make_mxpeg.py").string();
    std::string command = NmTestSupport::PythonCommand() + " " + ShellQuoted(script) + " " + ShellQuoted(path) + " " +
                          std::to_string(quality);
    // Each frame names its picture after the kind: "key:PICTURE", "delta:PICTURE:MOD:PHASE".
    SmCommandFiles files{{script}, {path}};
    for (const std::string& frame : frames)
    {
        command += " " + ShellQuoted(frame);
        // For "delta:a.jpg:3:1" begin is 6 and end 11, which gives "a.jpg"; for "key:a.jpg" there
        // is no second colon and the rest is taken. A picture's path must therefore hold no colon.
        const size_t begin = frame.find(':') + 1;
        const size_t end = frame.find(':', begin);
        files.inputs.push_back(frame.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    }
    int status = -1;
    const std::string output = ReferenceOutput(command + " 2>&1", files, &status);
    if (status != 0)
        return "make_mxpeg.py exit " + std::to_string(status) + ": " + output;
    written.clear();
    std::istringstream lines(output);
    std::string word;
    SmMxpegFrame frame;
    std::string kind;
    // Each line holds a word that is not used, the offset, the length and the kind. Reading ends
    // at the first text that does not fit, and the count below then shows that frames are missing.
    while (lines >> word >> frame.offset >> frame.length >> kind)
    {
        frame.key = kind == "key";
        written.push_back(frame);
    }
    return written.size() == frames.size() ? std::string() : "make_mxpeg.py said: " + output;
}

std::vector<std::vector<uint8_t>> FfmpegMxpegPictures(const std::string& path, uint64_t width, uint64_t height)
{
    // The demuxer keeps the last frame back until more data follows: a copy of the stream does.
    CmTempDirectory directory;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::ofstream doubled(directory / "doubled.mxg", std::ios::binary);
    // Nothing cuts the result back to the first copy, so the list can run on with pictures from
    // the second.
    for (int copy = 0; copy < 2; ++copy)
        doubled.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    doubled.close();
    int status = -1;
    ReferenceOutput("ffmpeg -v error -y -f mxg -i " + ShellQuoted(directory / "doubled.mxg") +
                        " -fps_mode passthrough -f rawvideo -pix_fmt yuvj420p " + ShellQuoted(directory / "out.yuv") +
                        " 2>&1",
                    {{directory / "doubled.mxg"}, {directory / "out.yuv"}}, &status);
    std::vector<std::vector<uint8_t>> pictures;
    if (status != 0)
        return pictures;
    const std::vector<uint8_t> all = ReadFileBytes(directory / "out.yuv");
    // One full plane and two with halved sides, rounded up: 17 by 9 gives 153 + 2 * 9 * 5 = 243
    // bytes. Neither side may be 0, as the loop advances by this size. A partial picture at the
    // end is left out.
    const uint64_t size = width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
    for (uint64_t at = 0; at + size <= all.size(); at += size)
        pictures.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                              all.begin() + static_cast<ptrdiff_t>(at + size));
    return pictures;
}

// Reads a binary PNM with one byte per sample; any other kind gives an empty picture, as does a
// header with comment lines.
SmRawPicture ReadPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint64_t width = 0;
    uint64_t height = 0;
    int maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || (magic != "P5" && magic != "P6") || maximum != 255)
        return {};
    // Exactly one whitespace byte separates the header from the samples. Skipping more could
    // swallow samples that happen to have the value of a space or line end.
    in.get();
    SmRawPicture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = magic == "P5" ? 1 : 3;
    picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size must match exactly: 4 by 2 in colour needs 24 bytes, and a shorter or longer file
    // is turned down.
    if (picture.bytes.size() != width * height * picture.channels)
        return {};
    return picture;
}
} // namespace NmTestSupport
