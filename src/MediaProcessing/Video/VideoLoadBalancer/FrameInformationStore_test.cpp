/*
 * Checks the conversion of packet fields and the store's id cycle, pruning and time rule. The
 * helpers wrap packet fields in a frame for AddFrame and use TakeFrameInfo in two ways: Prune sets
 * the key mark to make the store forget, and Known passes fresh attributes to ask whether an id
 * still has an entry. Each store test fills a store of its own, so ids start at 1 and the expected
 * numbers can be written out directly.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/FrameInformationStore.h"

#include "MediaProcessing/Image/ImageAttributes.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStreamTestSupport.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using NmTestSupport::CmVideoFrame;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Neither the conversion nor the store looks at the payload, so a single byte will do.
const uint8_t Bytes[1] = {0};

// A packet's picture information as the stream's packets carry it.
struct SmPacketFields
{
    uint32_t m_orientationCode = 0;
    bool m_interlaced = false;
    bool m_fieldOrder = false;
    uint32_t m_fieldMode = 0;
    CmTimeStamp m_time;
};

// With default fields the packet's time equals the store's unset base, so such packets do not set
// a time base.
int32_t Add(CmFrameInformationStore& store, const SmPacketFields& fields = {})
{
    CmVideoFrame frame(10, Bytes, 1);
    frame.Access().m_orientationCode = fields.m_orientationCode;
    frame.Access().m_interlaced = fields.m_interlaced;
    frame.Access().m_fieldOrder = fields.m_fieldOrder;
    frame.Access().m_interlacingMode = fields.m_fieldMode;
    frame.Access().m_timeStamp = fields.m_time;
    return store.AddFrame(frame.Access());
}

// A picture marked for pruning whose time is already absolute.
bool Prune(CmFrameInformationStore& store, int32_t id)
{
    CmStandardImageAttributes attributes;
    attributes.m_keyFrame = true;
    attributes.m_timeStamp = CmTimeStamp(int64_t{1'700'000'000'000});
    return store.TakeFrameInfo(id, attributes);
}

// The pruning test calls this for 10000 ids in a row and counts on a lookup that forgets nothing,
// which holds as long as fresh attributes carry no key mark.
bool Known(CmFrameInformationStore& store, int32_t id)
{
    CmStandardImageAttributes attributes;
    return store.TakeFrameInfo(id, attributes);
}
} // namespace

TEST(FrameInformation, OrientationCodesAndFieldModesBecomePictureInformation)
{
    // Code: quarter turns, flipped, mirrored; codes from 16 on leave the default.
    const SmImageOrientation orientations[17] = {
        {0, false, false}, {0, true, false}, {0, false, true}, {0, true, true},  {1, false, false}, {2, false, false},
        {3, false, false}, {1, true, false}, {2, true, false}, {3, true, false}, {1, false, true},  {2, false, true},
        {3, false, true},  {1, true, true},  {2, true, true},  {3, true, true},  {0, false, false}};
    // Code 16 is the first one past the conversion table and must come back as the default.
    for (uint32_t code = 0; code <= 16; ++code)
    {
        CmVideoFrame frame(10, Bytes, 1);
        frame.Access().m_orientationCode = code;
        const SmFrameInformation information = ConvertFrameInformation(frame.Access());
        EXPECT_EQ(orientations[code].m_quarterTurns, information.m_orientation.m_quarterTurns) << code;
        EXPECT_EQ(orientations[code].m_flipped, information.m_orientation.m_flipped) << code;
        EXPECT_EQ(orientations[code].m_mirrored, information.m_orientation.m_mirrored) << code;
        EXPECT_EQ(0u, information.m_interlacing) << code;
    }
    // Field mode, field-order flag, interlacing; a progressive packet is 0 whatever its mode.
    const struct
    {
        uint32_t m_mode;
        bool m_fieldOrder;
        uint32_t m_interlacing;
    } modes[] = {{0, true, 1},  {0, false, 2}, {1, true, 3},  {1, false, 4}, {2, true, 1},
                 {2, false, 2}, {3, true, 5},  {3, false, 6}, {4, true, 0}};
    for (const auto& mode : modes)
    {
        CmVideoFrame frame(10, Bytes, 1);
        frame.Access().m_interlaced = true;
        frame.Access().m_fieldOrder = mode.m_fieldOrder;
        frame.Access().m_interlacingMode = mode.m_mode;
        EXPECT_EQ(mode.m_interlacing, ConvertFrameInformation(frame.Access()).m_interlacing) << mode.m_mode;
        // Same mode and field order, now progressive: the early return must win over the switch.
        frame.Access().m_interlaced = false;
        EXPECT_EQ(0u, ConvertFrameInformation(frame.Access()).m_interlacing) << mode.m_mode;
    }
}

TEST(FrameInformationStore, IdsRunFromOneToTenThousandAndRepeatCarriesTheLastInformation)
{
    CmFrameInformationStore store;
    // An empty store has nothing to repeat and uses up no id, which is why the first Add below
    // still gets 1.
    EXPECT_EQ(0, store.RepeatFrame());
    EXPECT_FALSE(Known(store, 0));

    EXPECT_EQ(1, Add(store, {4}));
    EXPECT_EQ(2, store.RepeatFrame());
    CmStandardImageAttributes repeated;
    ASSERT_TRUE(store.TakeFrameInfo(2, repeated));
    // Code 4 means one quarter turn, so the value shows that id 2 carries the information of
    // packet 1.
    EXPECT_EQ(1u, repeated.m_orientation.m_quarterTurns);

    for (int32_t id = 3; id <= 10000; ++id)
        ASSERT_EQ(id, Add(store));
    // The 10001st id is 1 again and takes the new packet's information.
    EXPECT_EQ(1, Add(store, {1}));
    CmStandardImageAttributes reused;
    ASSERT_TRUE(store.TakeFrameInfo(1, reused));
    // The old entry under id 1 had one turn and no flip, the new one has a flip and no turn, so
    // these two checks tell a replaced entry from a stale one.
    EXPECT_TRUE(reused.m_orientation.m_flipped);
    EXPECT_EQ(0u, reused.m_orientation.m_quarterTurns);

    store.Clear();
    EXPECT_EQ(0, store.RepeatFrame());
    // Id 5 was issued above, so only Clear can have removed it.
    EXPECT_FALSE(Known(store, 5));
    EXPECT_EQ(1, Add(store));
}

TEST(FrameInformationStore, AKeyPictureForgetsTheFiveThousandIdsBeforeItsOwn)
{
    // Pruning id, ids forgotten, inclusive ranges.
    const struct
    {
        int32_t m_id;
        std::vector<std::pair<int32_t, int32_t>> m_forgotten;
    } cases[] = {{3, {{5003, 10000}, {1, 2}}}, {6000, {{1000, 5999}}}, {1, {{5001, 10000}}}, {5001, {{1, 5000}}}};
    // Id 3 wraps round, id 1 has nothing below it, and 5001 is the lowest id whose 5000
    // predecessors need no wrap.
    for (const auto& testCase : cases)
    {
        // Pruning is lasting, so each case needs a full store again.
        CmFrameInformationStore store;
        for (int32_t id = 1; id <= 10000; ++id)
            Add(store);
        ASSERT_TRUE(Prune(store, testCase.m_id));
        for (int32_t id = 1; id <= 10000; ++id)
        {
            bool forgotten = false;
            for (const auto& [lowest, highest] : testCase.m_forgotten)
                forgotten = forgotten || (id >= lowest && id <= highest);
            // The pruning id lies in none of its own ranges and must still be known.
            ASSERT_EQ(!forgotten, Known(store, id)) << testCase.m_id << " " << id;
        }
    }
}

TEST(FrameInformationStore, PicturesTakeOrientationInterlacingAndTimeBaseOfTheirPacket)
{
    CmFrameInformationStore store;
    // 2024-05-01 12:00:00 UTC, and a picture 1.5 s after 1970 (python: datetime(2024, 5, 1, 12,
    // tzinfo=timezone.utc).timestamp() * 1000 == 1714564800000).
    const int32_t id = Add(store, {13, true, true, 1, CmTimeStamp(int64_t{1'714'564'800'000})});
    Add(store, {0, false, false, 0, CmTimeStamp(int64_t{1'800'000'000'000})}); // the base stays
    CmStandardImageAttributes attributes;
    attributes.m_timeStamp = CmTimeStamp(int64_t{1500});
    // One turn is already in place, to show that the packet's orientation is applied on top of it
    // and does not replace it.
    attributes.m_orientation.m_quarterTurns = 1;
    ASSERT_TRUE(store.TakeFrameInfo(id, attributes));
    EXPECT_EQ(1'714'564'801'500, attributes.m_timeStamp.GetMilliseconds());
    EXPECT_EQ(TwoFieldsSeparateTopFirst, attributes.m_interlacing);
    // Code 13 is flip, mirror and one turn, repeated here in the order TakeFrameInfo uses.
    SmImageOrientation expected;
    expected.m_quarterTurns = 1;
    expected.Flip();
    expected.Mirror();
    expected.Rotate(1);
    EXPECT_EQ(expected, attributes.m_orientation);

    CmStandardImageAttributes absolute;
    // Two days past the limit for relative times, so it must stay as it is.
    absolute.m_timeStamp = CmTimeStamp(1980, 1, 1, 0, 0, 0, 0, true);
    ASSERT_TRUE(store.TakeFrameInfo(id, absolute));
    EXPECT_EQ(CmTimeStamp(1980, 1, 1, 0, 0, 0, 0, true), absolute.m_timeStamp);

    CmStandardImageAttributes untouched;
    untouched.m_timeStamp = CmTimeStamp(int64_t{1500});
    untouched.m_interlacing = BottomFieldOnly;
    untouched.m_keyFrame = true;
    // Only ids 1 and 2 were issued. Had the key mark been acted on for 77, ids 1 to 76 would be
    // gone, which the last check rules out.
    EXPECT_FALSE(store.TakeFrameInfo(77, untouched));
    EXPECT_EQ(1500, untouched.m_timeStamp.GetMilliseconds());
    EXPECT_EQ(BottomFieldOnly, untouched.m_interlacing);
    EXPECT_EQ(SmImageOrientation{}, untouched.m_orientation);
    EXPECT_TRUE(Known(store, 1));
}
