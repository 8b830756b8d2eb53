/*
 * Runs the codec helpers against real files in temporary folders: choosing a helper by name, the
 * source configuration it builds, the bytes it writes, what a discard removes and what a failed
 * write leaves. Items come from a scripted source or, for bitmaps, from a real conversion chain,
 * and go to helpers made by the factory, so the tests see them through ImCodecHelper. Expected
 * file names are computed with MakeStillImageFileName in the same time zone the helpers get. The
 * bitmap test also needs python and the imagemagick command identify.
 */
#include "Toolkits/Storage/StillImage/CodecHelperFactory.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ScriptedRecordingSource.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/Storage/StillImage/StillImageFileName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using NmTestSupport::SmScriptedItem;

constexpr int64_t T0 = NmChainTest::T0;

// Plays the script through a source of its own and takes over the raw pointer GetData hands out,
// so the item outlives that source. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::unique_ptr<ImData> ItemOf(const SmScriptedItem& scripted)
{
    NmTestSupport::CmScriptedPlaybackSource source({scripted});
    EXPECT_EQ(0u, source.MoveTo(scripted.m_begin, ImPlaybackSourceToolkit::search_at_or_after));
    ImData* data = nullptr;
    EXPECT_EQ(0u, source.GetData(data));
    return std::unique_ptr<ImData>(data);
}

// The zone must stay the same as in FileName below, or the tests would look for files under other
// names.
std::unique_ptr<ImCodecHelper> Helper(const std::string& codec, const std::string& directory)
{
    return CmCodecHelperFactory().CreateCodecHelper(codec, NmFile::CmDirectory(directory), "UTC");
}

// Every name below the folder, as relative paths, hidden ones included.
std::set<std::string> Tree(const std::filesystem::path& root)
{
    std::set<std::string> names;
    // Directories are listed as entries of their own, so a leftover empty folder shows up too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.insert(std::filesystem::relative(entry.path(), root).string());
    return names;
}

// Uses the same function as production code, so these tests check where a file lands and not how a
// time is spelled.
std::string FileName(int64_t time, const char* extension = ".jpg")
{
    return MakeStillImageFileName(time, "UTC", extension);
}

TEST(CodecHelpers, CodecNamesIgnoreCaseAndAnyOtherIsRefused)
{
    // "x" is only a directory name here: no item is written in this test.
    for (const char* name : {"JPEG", "jpeg", "JpEg", "bitmap", "BITMAP", "BitMap"})
        EXPECT_NE(nullptr, Helper(name, "x")) << name;
    // "jpg" is a file extension and no codec name, and "bitmaps" shows that a matching beginning
    // is not enough.
    for (const char* name : {"png", "jpg", "bitmaps", ""})
    {
        try
        {
            Helper(name, "x");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << name;
        }
        catch (const CmInvalidArgumentError<1>& error)
        {
            EXPECT_EQ(std::string("Argument '/toolkit/config/codec_name' has invalid value '") + name + "' specified!",
                      error.GetMessage());
            EXPECT_EQ("codec_name must be either 'JPEG' or 'bitmap'!", error.GetDetail());
        }
    }
}

// The chains around the track element: the outer element, the decoder in it, the track in that.
TEST(CodecHelpers, TheSourceIsAChainAroundACopyOfTheTrackToolkit)
{
    // The name "t" marks this element, so that it can be recognised again as the innermost part of
    // the built chain.
    const std::string track =
        "<toolkit type='source'><provider>probe</provider><config><name>t</name></config></toolkit>";
    // JPEG appears with the flag both ways, which shows that the argument reaches the decoder's
    // attribute and is not a fixed text.
    const struct
    {
        const char* codec;
        bool lifted;
        std::string outer;
        std::string inner;
    } cases[] = {
        {"JPEG", true, "jpeg_encoder non_bitmap_pass_through=true",
         "conditional_video_decoder number_of_threads=-1 pass_format=jpeg removable_masks_lifted=true"},
        {"JPEG", false, "jpeg_encoder non_bitmap_pass_through=true",
         "conditional_video_decoder number_of_threads=-1 pass_format=jpeg removable_masks_lifted=false"},
        {"bitmap", false, "image_color_format_convert format=RGB24 row_alignment=4",
         "video_decoder number_of_threads=-1 removable_masks_lifted=false"},
    };
    // Flattens an element to its name and the attributes it has, in the fixed order of the list,
    // so the order in the XML does not matter. A video_decoder with two of them gives
    // "video_decoder number_of_threads=-1 removable_masks_lifted=false". An attribute absent from
    // the list would go unnoticed, so a new one must be added here.
    const auto describe = [](const NmXerces::CmXmlNodeWrapper& node)
    {
        std::string text = node.GetName();
        for (const char* name : {"format", "non_bitmap_pass_through", "number_of_threads", "pass_format",
                                 "removable_masks_lifted", "row_alignment"})
        {
            std::string value;
            if (node.GetAttributeValue(name, value))
                text += std::string(" ") + name + "=" + value;
        }
        return text;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.codec) + (c.lifted ? " lifted" : ""));
        const std::string configuration = Helper(c.codec, "x")->CreateSourceToolkitConfiguration(track, c.lifted);
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        const auto root = document->GetRootNode();
        std::string type, provider;
        root->GetAttributeValue("type", type);
        root->SelectSingleNode("provider")->GetValue(provider);
        EXPECT_EQ("source", type);
        EXPECT_EQ("dxr", provider);
        const auto outer = root->SelectSingleNode("config")->GetChildNodes();
        // ASSERT and not EXPECT: front() on an empty list is undefined, so the test has to end
        // here if the element has no child. The same holds for the two levels below.
        ASSERT_EQ(1u, outer.size());
        EXPECT_EQ(c.outer, describe(*outer.front()));
        const auto inner = outer.front()->GetChildNodes();
        ASSERT_EQ(1u, inner.size());
        EXPECT_EQ(c.inner, describe(*inner.front()));
        const auto nested = inner.front()->GetChildNodes();
        ASSERT_EQ(1u, nested.size());
        std::string name;
        nested.front()->SelectSingleNode("config/name")->GetValue(name);
        EXPECT_EQ("t", name);
    }
    try
    {
        // The element is never closed, so the track cannot be parsed. The detail is only checked
        // for being there, which keeps the test free of its exact wording.
        Helper("JPEG", "x")->CreateSourceToolkitConfiguration("<toolkit>", false);
        ADD_FAILURE();
    }
    catch (const CmInvalidArgumentError<0>& error)
    {
        EXPECT_EQ("Argument '/toolkit/config/track' has invalid type!", error.GetMessage());
        EXPECT_FALSE(error.GetDetail().empty());
    }
}

// The shapes a JPEG helper takes: one media item, or a media data vector of exactly one.
TEST(CodecHelpers, AJpegFileIsTheBodyOfTheOneMediaItem)
{
    const NmTestSupport::CmTempDirectory folder;
    const std::string unexpected = "Unexpected toolkit data format for JPEG image received!";
    // Without m_frames the source yields a plain media item; with m_frames it yields a vector
    // holding one element for each time listed.
    const SmScriptedItem frame{.m_begin = T0, .m_end = T0};
    const SmScriptedItem group{.m_begin = T0 + 40, .m_end = T0 + 40, .m_frames = {T0 + 40}};
    const SmScriptedItem pair{.m_begin = T0, .m_end = T0 + 40, .m_frames = {T0, T0 + 40}};
    // m_group asks for a vector although no frames are listed, which gives the case of zero
    // elements.
    const SmScriptedItem empty{
        .m_kind = NmTestSupport::EmScriptedKind::Audio, .m_begin = T0, .m_end = T0, .m_group = true};
    // The null case expects a different method name for each call, because the error text starts
    // with the place of the method that was called.
    const struct
    {
        const char* name;
        const SmScriptedItem* item;
        std::string sizeError;   // "" when it is written
        std::string outputError; // the same for OutputDataToFile
    } cases[] = {
        {"single frame", &frame, "", ""},
        {"group of one", &group, "", ""},
        {"group of two", &pair, unexpected, unexpected},
        {"empty group", &empty, unexpected, unexpected},
        {"null", nullptr, "NmToolkit::CmJPEGHelper::GetSizeOfEncodedData", "NmToolkit::CmJPEGHelper::OutputDataToFile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case writes to a folder of its own, named after it, so the checks for absence and
        // for the full listing are not disturbed by earlier cases.
        const auto helper = Helper("JPEG", folder / c.name);
        const std::unique_ptr<ImData> item = c.item != nullptr ? ItemOf(*c.item) : nullptr;
        // An empty expectation means that the call has to return: if it returns although an error
        // was expected, the comparison after the call fails and shows the missing text.
        const auto check = [](const std::function<void()>& call, const std::string& expected)
        {
            try
            {
                call();
                EXPECT_EQ("", expected);
            }
            catch (const CmStreamError<0>& error)
            {
                // The shape error is a fixed text and compared whole. The null error begins with a
                // location, of which only the method name at the front and the message behind it
                // are checked.
                if (expected == "Unexpected toolkit data format for JPEG image received!")
                    EXPECT_EQ(expected, error.GetDetail());
                else
                {
                    EXPECT_EQ(0u, error.GetDetail().find(expected)) << error.GetDetail();
                    EXPECT_NE(std::string::npos, error.GetDetail().find(": Media data or vector is null"));
                }
            }
        };
        uint64_t size = 0;
        check([&] { size = helper->GetSizeOfEncodedData(item.get()); }, c.sizeError);
        check([&] { helper->OutputDataToFile(item.get()); }, c.outputError);
        if (!c.sizeError.empty())
        {
            // A refused item must not even create the directory, so the helper has to check the
            // item before it touches the disk.
            EXPECT_FALSE(std::filesystem::exists(folder.Path() / c.name));
            continue;
        }
        // Finds the expected body independently of the helper: a vector is media too, so the first
        // cast succeeds for both shapes and the second one unwraps the group.
        const auto* media = dynamic_cast<const ImMediaData*>(item.get());
        if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(media))
            media = vector->GetMediaData().front();
        const std::vector<uint8_t> body(media->GetMediaBodyPointer(),
                                        media->GetMediaBodyPointer() + media->GetMediaBodySize());
        EXPECT_LT(0u, size);
        EXPECT_EQ(body.size(), size);
        // The name comes from the begin time of the outer item, also for a group.
        EXPECT_EQ(body, NmTestSupport::ReadFileBytes((folder.Path() / c.name / FileName(c.item->m_begin)).string()));
        // Comparing the whole listing also proves that no temporary file stays beside the picture.
        EXPECT_EQ(std::set<std::string>{FileName(c.item->m_begin)}, Tree(folder.Path() / c.name));
    }
}

// The 3 x 2 picture of the chain's RGB24 conversion, as a bitmap: checked by a reader of the
// published layout written in python, and by imagemagick.
TEST(CodecHelpers, ABitmapHoldsTheChainsImageBottomUpInBlueGreenRed)
{
    const NmTestSupport::CmTempDirectory folder;
    // A real conversion supplies the picture, so the row padding the helper has to cope with is
    // that of the chain itself.
    CmDXRSourceToolkit chain(NmChainTest::Chain(
        "<image_color_format_convert format='RGB24' row_alignment='4'>" +
        NmChainTest::Probe("<recording>" + NmChainTest::CmItem(T0, "image").Size(3, 2).Xml() + "</recording>") +
        "</image_color_format_convert>"));
    chain.Connect(1000);
    ASSERT_EQ(0u, chain.MoveFirst());
    const std::unique_ptr<ImData> item = NmChainTest::ReadItem(chain);
    const auto* image = dynamic_cast<const ImImage*>(item.get());
    ASSERT_NE(nullptr, image);
    // Three pixels of 3 bytes are 9 bytes, and a row alignment of 4 rounds them up to 12.
    ASSERT_EQ(12u, image->GetPlaneStride(0));
    std::string rows;
    // Copies 9 of the 12 bytes of each row, leaving the padding out: 18 bytes in all, which the
    // script compares pixel by pixel.
    for (uint64_t y = 0; y < 2; ++y)
        rows.append(reinterpret_cast<const char*>(image->GetPlaneData(0) + y * 12), 9);

    // Neither "a" nor "b" exists yet, so the write must create both levels.
    const auto helper = Helper("bitmap", folder / "a/b");
    // 54 bytes of headers and two rows of 12 bytes make 78, the size the written file must have
    // too.
    EXPECT_EQ(78u, helper->GetSizeOfEncodedData(item.get()));
    helper->OutputDataToFile(item.get());
    const std::string file = folder / ("a/b/" + FileName(T0, ".bmp"));
    std::ofstream(folder / "rgb.raw", std::ios::binary) << rows;
    // Checks the headers field by field, then the rows. The height is stored as a positive 2,
    // which in a bitmap means that the bottom row comes first: file row 0, bytes 54 to 65, must
    // hold picture row 1, bytes 9 to 17 of the raw file. Each pixel is turned from red, green,
    // blue to blue, green, red, and each row ends in three zero bytes.
    const std::string script = "import struct, sys\n"
                               "b = open(sys.argv[1], 'rb').read(); rgb = open(sys.argv[2], 'rb').read()\n"
                               "h = struct.unpack('<2sIHHIIiiHHIIiiII', b[:54])\n"
                               "assert h == (b'BM', 78, 0, 0, 54, 40, 3, 2, 1, 24, 0, 24, 0, 0, 0, 0), h\n"
                               "assert len(b) == 78, len(b)\n"
                               "for y in range(2):\n"
                               "    row = b[54 + 12 * y: 66 + 12 * y]\n"
                               "    src = rgb[9 * (1 - y): 9 * (2 - y)]\n"
                               "    want = b''.join(bytes((src[3*x+2], src[3*x+1], src[3*x])) for x in range(3))\n"
                               "    assert row == want + b'\\0\\0\\0', (y, row, want)\n"
                               "print('ok')\n";
    int status = -1;
    // "ok" is printed only after the last assertion. Standard error is joined to the output, so a
    // failed assertion shows up with its values in the test message.
    EXPECT_EQ("ok\n", NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " +
                                                       NmTestSupport::ShellQuoted(script) + " " +
                                                       NmTestSupport::ShellQuoted(file) + " " +
                                                       NmTestSupport::ShellQuoted(folder / "rgb.raw") + " 2>&1",
                                                   &status));
    // A second reader that shares no code with the script: width, height, bits per channel and the
    // format name imagemagick gives to this header.
    EXPECT_EQ("3 2 8 BMP3\n", NmTestSupport::CommandOutput("identify -format '%w %h %z %m\\n' " +
                                                           NmTestSupport::ShellQuoted(file) + " 2>&1"));

    // A scripted frame is coded media and no image, so the bitmap helper has to refuse it. Sizing
    // and writing report this with different messages, hence the two blocks.
    SmScriptedItem frame{.m_begin = T0, .m_end = T0};
    const std::unique_ptr<ImData> coded = ItemOf(frame);
    try
    {
        helper->GetSizeOfEncodedData(coded.get());
        ADD_FAILURE();
    }
    catch (const CmStreamError<0>& error)
    {
        EXPECT_EQ(0u, error.GetDetail().find("NmToolkit::CmBMPHelper::GetSizeOfEncodedData"));
        EXPECT_NE(std::string::npos, error.GetDetail().find(": Image data is null"));
    }
    try
    {
        helper->OutputDataToFile(coded.get());
        ADD_FAILURE();
    }
    catch (const CmStreamError<0>& error)
    {
        EXPECT_EQ(0u, error.GetDetail().find("NmToolkit::CmBMPHelper::OutputDataToFile"));
        EXPECT_NE(std::string::npos, error.GetDetail().find(": Image is invalid"));
    }
}

// Written files replace one another by name, and a discard takes back only what the helper
// made: its files, then its directory levels once empty.
TEST(CodecHelpers, ADiscardRemovesOnlyWhatTheHelperWrote)
{
    const NmTestSupport::CmTempDirectory folder;
    std::filesystem::create_directories(folder / "kept");
    // Stands for a file that was there before the export and must survive each discard.
    std::ofstream(folder / "kept/before.txt") << "the user's";
    using NmTestSupport::EmScriptedKind;
    // The JPEG helper writes a body as it is, so readable text can stand in for a picture. Both
    // items have the same time and thus the same file name, and the text tells which write came
    // last.
    const SmScriptedItem first{.m_kind = EmScriptedKind::MetaData, .m_begin = T0, .m_end = T0, .m_body = "first"};
    const SmScriptedItem again{.m_kind = EmScriptedKind::MetaData, .m_begin = T0, .m_end = T0, .m_body = "again"};
    const SmScriptedItem later{.m_begin = T0 + 40, .m_end = T0 + 40};

    // A helper that has written nothing has nothing to take back, and the discard must not create
    // its directory either.
    const auto untouched = Helper("JPEG", folder / "never");
    untouched->RemoveOutputDirectory();
    EXPECT_FALSE(std::filesystem::exists(folder / "never"));

    // The first directory exists before the export and must stay; of the second, the levels "new"
    // and "deeper" are made by the helper and must go.
    for (const char* directory : {"kept", "kept/new/deeper"})
    {
        SCOPED_TRACE(directory);
        const auto helper = Helper("JPEG", folder / directory);
        helper->OutputDataToFile(ItemOf(first).get());
        helper->OutputDataToFile(ItemOf(again).get());
        helper->OutputDataToFile(ItemOf(later).get());
        const std::vector<uint8_t> bytes =
            NmTestSupport::ReadFileBytes((folder.Path() / directory / FileName(T0)).string());
        EXPECT_EQ("again", std::string(bytes.begin(), bytes.end()));
        // Three writes leave two files, as the second replaced the first. In "kept" the listing
        // also holds before.txt: 3 - 1 = 2.
        EXPECT_EQ(2u, Tree(folder.Path() / directory).size() - (std::string(directory) == "kept" ? 1 : 0));
        helper->RemoveOutputDirectory();
        // The same state is expected after both rounds, so the second one starts from what the
        // first one found.
        EXPECT_EQ((std::set<std::string>{"kept", "kept/before.txt"}), Tree(folder.Path()));
    }
}

// A write that fails, or stops short, leaves nothing under the frame's name nor beside it.
TEST(CodecHelpers, AFailedWriteLeavesNoPartOfAPicture)
{
    const NmTestSupport::CmTempDirectory folder;
    const SmScriptedItem frame{.m_kind = NmTestSupport::EmScriptedKind::MetaData,
                               .m_begin = T0,
                               .m_end = T0,
                               .m_body = std::string(4096, 'x')};
    const std::unique_ptr<ImData> item = ItemOf(frame);
    for (const NmPlatform::EmFileCall call :
         {NmPlatform::EmFileCall::Write, NmPlatform::EmFileCall::WriteShort, NmPlatform::EmFileCall::Open})
    {
        SCOPED_TRACE(static_cast<int>(call));
        // Declared inside the loop, so each kind of failure gets a scope of its own.
        const NmPlatform::CmFileFaultScope faults;
        const auto helper = Helper("JPEG", folder.Path().string());
        // The picture is first written under a hidden name beside its final one. The fault is tied
        // to this exact path, so if the helper used another name the write would succeed and the
        // expected exception would be missing.
        const std::string hidden = folder / ("." + FileName(T0) + ".part");
        NmPlatform::CmFileFaults::Inject(call, hidden, 28);
        EXPECT_THROW(helper->OutputDataToFile(item.get()), NmError::CmError);
        // The listing includes hidden names, so a ".part" file left behind fails the test just as
        // a truncated picture would.
        EXPECT_TRUE(Tree(folder.Path()).empty());
    }
}
} // namespace
