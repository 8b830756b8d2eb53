/*
 * Checks the NAL unit splitter with fixed byte strings whose cuts are counted by hand, with random
 * buffers compared against a plain model, and with input that has to throw. Find calls the
 * splitter and NaiveFind the model; both return the same result type, so the fields compare
 * directly. The last test turns to the parser implementation, which reads the start code in front
 * of a unit by itself, and runs it at several validation levels.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace NmMediaProcessing;

namespace
{
SmVideoUnitSplitResult Find(const std::vector<uint8_t>& bytes, size_t from = 0)
{
    SmVideoUnitSplitResult result;
    // The result starts out with stale values, so the cases that expect false, 0 and 0 fail if the
    // splitter leaves a field untouched.
    result.more = true;
    result.offset = 77;
    result.length = 77;
    EXPECT_TRUE(CmVideoUnitStreamSplitterH264::FindNALUnit(bytes.data() + from, bytes.size() - from, result));
    return result;
}

// The start codes found position by position: the first place where 00 00 01 or 00 00 00 01
// begins.
bool NaiveStartCode(const uint8_t* p, size_t n, size_t& position, size_t& length)
{
    // Written as i + 3 <= n because n - 3 would wrap around for buffers shorter than three bytes.
    for (size_t i = 0; i + 3 <= n; ++i)
    {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
        {
            position = i;
            length = 3;
            return true;
        }
        // The length test comes first so that p[i + 3] is not read past the end when only three
        // bytes remain.
        if (i + 4 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1)
        {
            position = i;
            length = 4;
            return true;
        }
    }
    return false;
}

SmVideoUnitSplitResult NaiveFind(const std::vector<uint8_t>& bytes)
{
    SmVideoUnitSplitResult result;
    size_t first = 0;
    size_t firstLength = 0;
    // Without a start code the model answers with a default result, which is also what the
    // splitter resets its result to.
    if (!NaiveStartCode(bytes.data(), bytes.size(), first, firstLength))
        return result;
    result.offset = first;
    const size_t rest = first + firstLength;
    size_t next = 0;
    size_t nextLength = 0;
    result.more = NaiveStartCode(bytes.data() + rest, bytes.size() - rest, next, nextLength);
    // `next` counts from `rest`, so both are added before the start is taken off: first = 2, a
    // three-byte code and next = 4 give 5 + 4 - 2 = 7.
    result.length = (result.more ? rest + next : bytes.size()) - first;
    return result;
}
} // namespace

TEST(FindNALUnit, CutsUnitsAtStartCodes)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        // Where the window handed to the splitter begins. The expected offset counts from here and
        // not from the start of `bytes`.
        size_t from;
        bool more;
        uint64_t offset;
        uint64_t length;
    };
    // The second start code is at 6, so the first unit has 6 bytes. Searching from 6 leaves 11 - 6
    // = 5 bytes with no further start code, hence more = false.
    const std::vector<uint8_t> two = {0x00, 0x00, 0x01, 0x65, 0xAA, 0xBB, 0x00, 0x00, 0x01, 0x41, 0xCC};
    const std::vector<uint8_t> fourByte = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE};
    // The second start code is at 5 and ends the buffer. Searching from 5 finds it with nothing
    // behind it, which still makes a unit of 3 bytes.
    const std::vector<uint8_t> endsInStartCode = {0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01};
    const SmCase cases[] = {
        {two, 0, true, 0, 6},
        {two, 6, false, 0, 5},
        // The four-byte start code's leading zero belongs to the next unit.
        {fourByte, 0, true, 0, 6},
        {fourByte, 6, false, 0, 6},
        // Data before the first start code is skipped.
        {{0x05, 0x06, 0x00, 0x00, 0x01, 0x09, 0x10}, 0, false, 2, 5},
        // No start code at all.
        {{0x00, 0x05, 0x00, 0x07}, 0, false, 0, 0},
        {{0x00, 0x00}, 0, false, 0, 0},
        {{0x01}, 0, false, 0, 0},
        // A start code that ends the buffer ends the unit before it, and is a unit of its own.
        {endsInStartCode, 0, true, 0, 5},
        {endsInStartCode, 5, false, 0, 3},
        // Extra zeros before a later four-byte start code stay in the unit before it.
        {{0x00, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41}, 0, true, 0, 5},
        // Trailing zeros of the last unit are its own.
        {{0x00, 0x00, 0x01, 0x0A, 0x00, 0x00}, 0, false, 0, 6},
    };
    for (const SmCase& c : cases)
    {
        const SmVideoUnitSplitResult r = Find(c.bytes, c.from);
        EXPECT_EQ(c.more, r.more) << ::testing::PrintToString(c.bytes) << " from " << c.from;
        EXPECT_EQ(c.offset, r.offset) << ::testing::PrintToString(c.bytes) << " from " << c.from;
        EXPECT_EQ(c.length, r.length) << ::testing::PrintToString(c.bytes) << " from " << c.from;
    }
}

TEST(FindNALUnit, JumpsFindWhatAByteByByteScanFinds)
{
    // The fixed seed gives the same buffers on each run, so the round number printed by a failure
    // is enough to find its buffer again.
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round)
    {
        // Long runs without two zeros, where the search jumps, between short zero runs that may
        // or may not make start codes.
        std::vector<uint8_t> bytes;
        const size_t pieces = 1 + random() % 6;
        for (size_t piece = 0; piece < pieces; ++piece)
        {
            // About one run in four may reach 499 bytes; the others stay below 40. The mix covers
            // stretches of very different length between the zero runs.
            const size_t run = random() % 4 == 0 ? random() % 500 : random() % 40;
            for (size_t i = 0; i < run; ++i)
                bytes.push_back(random() % 7 == 0 ? 0 : static_cast<uint8_t>(1 + random() % 255));
            // Adds 0 to 4 zeros, followed by a 0, 1 or 2. After two or more zeros a 1 completes a
            // start code, a 2 is a near miss and a 0 makes the run longer.
            bytes.insert(bytes.end(), random() % 5, 0);
            // This byte is added for every piece, so the buffer is never empty; an empty one would
            // make the splitter throw.
            bytes.push_back(static_cast<uint8_t>(random() % 3));
        }
        const SmVideoUnitSplitResult expected = NaiveFind(bytes);
        const SmVideoUnitSplitResult found = Find(bytes);
        // The assertions stop at the first round that differs, which keeps one fault from being
        // reported thousands of times.
        ASSERT_EQ(expected.offset, found.offset) << round;
        ASSERT_EQ(expected.length, found.length) << round;
        ASSERT_EQ(expected.more, found.more) << round;
    }
}

TEST(FindNALUnit, RefusesNoData)
{
    const uint8_t byte = 0;
    SmVideoUnitSplitResult result;
    // The two ways to have no data are tried apart: a null pointer with a size of 4, then a valid
    // pointer with a size of 0.
    for (const uint8_t* buffer : {static_cast<const uint8_t*>(nullptr), &byte})
    {
        try
        {
            CmVideoUnitStreamSplitterH264::FindNALUnit(buffer, buffer == nullptr ? 4 : 0, result);
            // Reached only when the call returns instead of throwing.
            ADD_FAILURE();
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(3, error.GetErrorCode());
            EXPECT_EQ("Invalid source data for finding H.264 video unit (NULL and/or zero-length)", error.GetMessage());
        }
    }
    // The same check has to hold for the virtual method, which passes its arguments on to
    // FindNALUnit.
    CmVideoUnitStreamSplitterH264 splitter;
    EXPECT_THROW(splitter.FindVideoUnit(nullptr, 0, result), NmError::CmIntegrityError);
    const std::vector<uint8_t> unit = {0x00, 0x00, 0x01, 0x09, 0x10};
    EXPECT_TRUE(splitter.FindVideoUnit(unit.data(), unit.size(), result));
    EXPECT_EQ(5u, result.length);
}

TEST(ParseNALAnnexBData, AcceptsLeadingZerosAndNotesFourByteStartCodes)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        bool found;
        bool fourByte;
        // The low five bits of the byte after the start code: 0x67 & 0x1F = 7 and 0x09 & 0x1F = 9.
        uint32_t nalUnitType;
    };
    const SmCase cases[] = {
        {{0x00, 0x00, 0x01, 0x09, 0x10}, true, false, 9},
        {{0x00, 0x00, 0x00, 0x01, 0x09, 0x10}, true, true, 9},
        {{0x00, 0x00, 0x00, 0x00, 0x01, 0x09, 0x10}, true, true, 9},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x67, 0x10}, true, true, 7},
        {{0x05, 0x00, 0x00, 0x01, 0x09, 0x10}, false, false, 0},
        {{0x00, 0x00, 0x02, 0x01, 0x09, 0x10}, false, false, 0},
    };
    for (const SmCase& c : cases)
    {
        for (uint32_t level : {0u, 1u, 2u})
        {
            SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.bytes) << " level " << level);
            CmVideoParserDataSourceBufferSpan source;
            source.Append(c.bytes.data(), c.bytes.size());
            // A new parser for each case and level, so no state carries over from the one before.
            auto parser = std::make_unique<CmVideoParserH264Implementation>();
            SmH264VideoParserSettings settings;
            settings.validationLevel = level;
            parser->SetSettings(settings);
            parser->AttachUnit(source);
            // A good prefix is accepted at every level tried. A bad one makes the call return
            // false at level 0, while levels 1 and 2 throw, which the try block below checks.
            if (c.found || level == 0)
            {
                EXPECT_EQ(c.found, parser->ParseNALAnnexBData());
                EXPECT_EQ(c.fourByte, parser->HasFourByteStartCode());
                if (c.found)
                {
                    // The header is parsed only after a start code was found. The type it gives
                    // shows that the parser stood right behind the 01 byte, however many zeros
                    // came first.
                    parser->ParseNALUnitHeader();
                    EXPECT_EQ(c.nalUnitType, parser->GetNalUnitType());
                }
                continue;
            }
            try
            {
                parser->ParseNALAnnexBData();
                ADD_FAILURE();
            }
            catch (const CmVideoParserError& error)
            {
                EXPECT_EQ(3, error.GetErrorCode());
                EXPECT_EQ("Annex B not correct or not present", error.GetMessage());
            }
        }
    }

    // Only zeros: the search reads past the unit.
    const std::vector<uint8_t> zeros(6, 0x00);
    CmVideoParserDataSourceBufferSpan source;
    source.Append(zeros.data(), zeros.size());
    // No settings are applied here, so this parser runs with its defaults.
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    parser->AttachUnit(source);
    try
    {
        parser->ParseNALAnnexBData();
        ADD_FAILURE();
    }
    catch (const CmVideoParserError& error)
    {
        // The message differs from that of a wrong prefix: no byte other than zero ends the run,
        // so the data gives out before the prefix can be judged.
        EXPECT_EQ("Illegal NAL-unit content - NAL-unit too short", error.GetMessage());
    }
}
