/*
 * Checks which factory a codec number yields, which analyzer and splitter that factory makes, and
 * how numbers without a factory are refused. A table of rows drives the main test, comparing the
 * dynamic types of the objects with the expected classes; IntegrityError turns a thrown error into
 * a message and code that can be compared like values. The other tests cover the plain JPEG
 * factory, the refused numbers and the location named in the error.
 */
#include "MediaProcessing/Video/VideoFactory/VideoFactoryByCodec.h"

#include "MediaProcessing/Video/GenericVideo/BasicAcceptAllVideoSequenceSplitter.h"
#include "MediaProcessing/Video/GenericVideo/VideoFactoryWithBasicAcceptAllSplitter.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoFactoryAV1.h"
#include "MediaProcessing/Video/VideoCodecH263/VideoSequenceSplitterH263.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoAnalyzerH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoFactoryH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoAnalyzerJPEG.h"
#include "MediaProcessing/Video/VideoCodecMPEG4/VideoSequenceSplitterMPEG4.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoAnalyzerMxPEG.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoSequenceSplitterMxPEG.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoAnalyzerBaseUMC.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryMPEG4.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryJPEG.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryMxPEG.h"
#include "Platform/CodecKit/VideoDecoder.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using CmMPEG4Analyzer = CmVideoAnalyzerBaseUMC<UMC::MPEG4VideoDecoder, UMC::VideoDecoderParams>;
using CmH263Analyzer = CmVideoAnalyzerBaseUMC<UMC::H263VideoDecoder, UMC::VideoDecoderParams>;

// A factory's row: its class, its analyzer's class, and its splitter's class, none (empty) or the
// message of the integrity error it throws.
struct SmRow
{
    std::vector<uint32_t> codecs;
    std::type_index factory;
    std::type_index analyzer;
    // void stands for no splitter: unless splitterError is set, the factory must then return null.
    std::type_index splitter = typeid(void);
    // When set, the splitter call must throw this message with code 1, and the splitter field is
    // not looked at.
    const char* splitterError = nullptr;
};

// The integrity error of `action`, its message and code; "" when none is thrown.
std::pair<std::string, int32_t> IntegrityError(const std::function<void()>& action)
{
    try
    {
        // Other exception types are not caught here and fail the test by leaving it.
        action();
    }
    catch (const NmError::CmIntegrityError& e)
    {
        return {e.GetMessage(), e.GetErrorCode()};
    }
    // -1 keeps a call that did not throw apart from the codes 1 and 3 the tests expect.
    return {"", -1};
}

TEST(VideoFactory, EveryCodecNumberHasItsFactory)
{
    // There are three kinds of row: with a splitter class, with nothing as for 14, where null is
    // expected, or with an error as for 15. The codec numbers are written out instead of using the
    // named constants, so a change to one of those values fails the test.
    const std::vector<SmRow> rows = {
        {{1},
         typeid(CmVideoFactoryWithBasicAcceptAllSplitter<CmVideoFactoryJPEG>),
         typeid(CmVideoAnalyzerJPEG),
         typeid(CmBasicAcceptAllVideoSequenceSplitter)},
        {{4, 5, 6, 11}, typeid(CmVideoFactoryMPEG4), typeid(CmMPEG4Analyzer), typeid(CmVideoSequenceSplitterMPEG4)},
        {{7, 9}, typeid(CmVideoFactoryH263), typeid(CmH263Analyzer), typeid(CmVideoSequenceSplitterH263)},
        {{10}, typeid(CmVideoFactoryH264), typeid(CmVideoAnalyzerH264), typeid(CmVideoSequenceSplitterH264)},
        {{14}, typeid(CmVideoFactoryH265), typeid(CmVideoAnalyzerH265)},
        {{15},
         typeid(CmVideoFactoryAV1),
         typeid(CmVideoAnalyzerAV1),
         typeid(void),
         "Sequence splitter for AV1 not implemented yet."},
        {{128}, typeid(CmVideoFactoryMxPEG), typeid(CmVideoAnalyzerMxPEG), typeid(CmVideoSequenceSplitterMxPEG)},
    };
    for (const SmRow& row : rows)
    {
        for (const uint32_t codec : row.codecs)
        {
            SCOPED_TRACE(codec);
            std::unique_ptr<ImVideoFactory> factory = CmVideoFactory::CreateFromCodec(codec);
            ASSERT_NE(nullptr, factory);
            // typeid of the dereferenced pointer gives the class of the object itself, not the
            // ImVideoFactory it is held as.
            EXPECT_EQ(row.factory, std::type_index(typeid(*factory)));
            std::unique_ptr<ImVideoAnalyzer> analyzer = factory->CreateAnalyzer();
            ASSERT_NE(nullptr, analyzer);
            EXPECT_EQ(row.analyzer, std::type_index(typeid(*analyzer)));
            if (row.splitterError != nullptr)
            {
                EXPECT_EQ(std::make_pair(std::string(row.splitterError), int32_t{1}),
                          IntegrityError([&] { factory->CreateSequenceSplitter(); }));
                // A row with an error ends here; the steps below run for codecs whose splitter
                // call returns.
                continue;
            }
            std::unique_ptr<ImVideoSequenceSplitter> splitter = factory->CreateSequenceSplitter();
            if (row.splitter == typeid(void))
                EXPECT_EQ(nullptr, splitter);
            else
            {
                ASSERT_NE(nullptr, splitter);
                EXPECT_EQ(row.splitter, std::type_index(typeid(*splitter)));
            }
            // What a factory made outlives it.
            factory.reset();
            SmResolution resolution;
            const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
            // The analyzer is called after its factory has been destroyed, and must turn these
            // five bytes down with false instead of depending on the factory.
            EXPECT_FALSE(analyzer->Analyze(bytes, sizeof bytes, resolution));

            // The shortcut must make the same analyzer class as the two steps above.
            std::unique_ptr<ImVideoAnalyzer> shortcut = CreateAnalyzerForCodec(codec);
            ASSERT_NE(nullptr, shortcut);
            EXPECT_EQ(row.analyzer, std::type_index(typeid(*shortcut)));
        }
    }
}

TEST(VideoFactory, PlainJPEGFactoryHasNoSplitter)
{
    CmVideoFactoryJPEG plain;
    EXPECT_EQ(std::make_pair(std::string("No sequence splitter for JPEG implemented"), int32_t{3}),
              IntegrityError([&] { plain.CreateSequenceSplitter(); }));
    // The refused splitter leaves the factory usable: its analyzer can still be made.
    std::unique_ptr<ImVideoAnalyzer> analyzer = plain.CreateAnalyzer();
    ASSERT_NE(nullptr, analyzer);
    EXPECT_EQ(std::type_index(typeid(CmVideoAnalyzerJPEG)), std::type_index(typeid(*analyzer)));
    // The accept-all form from the codec number takes a whole packet as one key frame.
    std::unique_ptr<ImVideoSequenceSplitter> splitter = CmVideoFactory::CreateFromCodec(1)->CreateSequenceSplitter();
    // The JPEG start and end markers with nothing between them. The expected length 4 is the whole
    // packet, with no further frame to follow.
    const uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
    SmVideoSequenceSplitResult result;
    ASSERT_TRUE(splitter->Split(bytes, sizeof bytes, result));
    EXPECT_TRUE(result.m_keyFrame);
    EXPECT_FALSE(result.m_moreFrames);
    EXPECT_EQ(4u, result.m_length);
}

TEST(VideoFactory, NumbersWithoutAFactoryAreRefused)
{
    struct SmRefusal
    {
        uint32_t codec;
        const char* message;
    };
    // 16, 127 and 129 lie right beside the valid numbers 15 and 128; 0 and 0xFFFFFFFF are the ends
    // of the range.
    for (const SmRefusal& refusal : std::vector<SmRefusal>{{2, "Codec type not supported"},
                                                           {3, "Codec type not supported"},
                                                           {12, "Codec type not supported"},
                                                           {13, "Codec type not supported"},
                                                           {8, "Codec type JPEG2000 not supported"},
                                                           {0, "Unknown codec type"},
                                                           {16, "Unknown codec type"},
                                                           {127, "Unknown codec type"},
                                                           {129, "Unknown codec type"},
                                                           {0xFFFFFFFF, "Unknown codec type"}})
    {
        SCOPED_TRACE(refusal.codec);
        const auto expected = std::make_pair(std::string(refusal.message), int32_t{1});
        EXPECT_EQ(expected, IntegrityError([&] { CmVideoFactory::CreateFromCodec(refusal.codec); }));
        // The choice throws before an analyzer is made, so the shortcut must give the same error.
        EXPECT_EQ(expected, IntegrityError([&] { CreateAnalyzerForCodec(refusal.codec); }));
    }
}

TEST(VideoFactory, RefusalsNameTheChoosingOperation)
{
    try
    {
        CmVideoFactory::CreateFromCodec(8);
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& e)
    {
        // QM_LOCATION at the throw puts the function's name into the description, so a refusal can
        // be traced to the choice of factory.
        EXPECT_NE(std::string::npos, e.GetDescription().find("CmVideoFactory::CreateFromCodec")) << e.GetDescription();
    }
}
} // namespace
} // namespace NmMediaProcessing
