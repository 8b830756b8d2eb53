#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
struct SmH264PictureSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};

// Where a unit stands in the access units (pictures) of a stream.
enum EmH264AccessUnitStart : uint32_t
{
    // The unit begins a new access unit.
    BeginsAccessUnit = 0,
    // The unit belongs to the access unit under way.
    ContinuesAccessUnit = 1,
    // A new access unit may begin here: a later unit that begins one confirms it, a later one that
    // continues cancels it.
    MayBeginAccessUnit = 2,
    // No unit yet; only the parser's record of the previous unit holds it.
    NoUnitYet = 3,
};

// What the H.264 parser reports about one NAL unit. A parse sets only the fields its unit
// concerns; callers use a fresh result per unit.
struct SmH264VideoParserResult
{
    std::unique_ptr<ImParsedVideoStreamUnit> parsedUnit;
    // The UUID and payload of the unit's first user data unregistered message.
    std::unique_ptr<std::vector<uint8_t>> userData;
    std::unique_ptr<SmH264PictureSize> pictureSize;
    // An EmH264AccessUnitStart.
    uint32_t accessUnitStartState = MayBeginAccessUnit;
    // A slice or slice data partition.
    bool isVcl = false;
    // A sequence or picture parameter set.
    bool isParameterSet = false;
    bool isValid = false;
    bool isIdr = false;
    // A slice (or partition A) of type I or SI: open-GOP streams begin their groups with such a
    // picture rather than with an IDR picture.
    bool isIntra = false;
    // An SEI unit holding a recovery point message, which marks the picture it precedes as a
    // point where decoding may start.
    bool hasRecoveryPoint = false;
    // A user data unregistered message was seen.
    bool hasUserData = false;
    // A deviation was tolerated: a missing four-byte start code, a skipped SEI payload.
    bool isIrregular = false;
    uint32_t parameterSetId = 0xFFFFFFFF;
    // 1 a sequence parameter set, 2 a picture parameter set.
    uint32_t parameterSetKind = 0;
    // The id a unit names: a slice's picture parameter set, a picture parameter set's sequence.
    uint32_t referencedId = 0xFFFFFFFF;
    // 0 sequence parameter set, 1 picture parameter set, 2 slice or partition A.
    uint32_t unitCategory = 0;
    // Set by slice headers: 2 a frame of a frame-only sequence, 3 a frame of a sequence that may
    // use fields, 4 a top field, 5 a bottom field.
    uint32_t pictureStructure = 0;
};
} // namespace NmMediaProcessing
