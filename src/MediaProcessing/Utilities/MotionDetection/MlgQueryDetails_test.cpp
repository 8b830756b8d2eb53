/*
 * Holds the reader of serialised level grids against stored samples, each paired with the outcome
 * it should give. A helper turns a whole read into one comparable record, either the decoded
 * fields or the code and message of the integrity error, so good and refused grids go through the
 * same comparison. The remaining tests call the decompression directly and check which step a
 * refusal names.
 */
#include "MediaProcessing/Utilities/MotionDetection/MlgQueryDetails.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmMotionDetectionTest;

SmGridOutcome Read(const std::vector<uint8_t>& bytes)
{
    CmMlgQueryDetails query(bytes.data(), bytes.size());
    SmGridOutcome outcome;
    try
    {
        outcome.m_columns = query.GetNumberOfColumns();
        outcome.m_rows = query.GetNumberOfRows();
        outcome.m_width = query.GetImageWidth();
        outcome.m_height = query.GetImageHeight();
        outcome.m_sensitivity = query.GetSensitivity();
        outcome.m_cells = query.GetValues();
        outcome.m_ok = true;
    }
    catch (const NmError::CmIntegrityError& e)
    {
        // Back to the defaults, so that a refusal is compared on its code and message with no
        // decoded field beside them.
        outcome = {};
        outcome.m_code = e.GetErrorCode();
        outcome.m_message = e.GetMessage();
        // Nothing was kept: the next access decodes again and fails the same way.
        EXPECT_THROW(query.GetValues(), NmError::CmIntegrityError);
    }
    return outcome;
}

// Cells of 1, 2 and 4 bytes, bytes after the last cell, every refusal of a malformed grid, and
// compressed streams that would inflate beyond what their header announces, beyond the bound,
// or to a gigabyte.
TEST(MlgQueryDetails, GridsReadAsTheirEncoderWroteThem)
{
    for (const auto& [file, grid] : SerializedGrids())
    {
        const SmGridOutcome read = Read(grid.m_bytes);
        // A sample that expects a refusal but gives no message is held to the error code alone;
        // the others must match in full.
        if (grid.m_expected.m_ok || !grid.m_expected.m_message.empty())
            EXPECT_EQ(grid.m_expected, read) << file;
        else
            EXPECT_EQ(grid.m_expected.m_code, read.m_code) << file << ": " << read;
    }
}

TEST(MlgQueryDetails, CompressedAndPlainFormsReadAlike)
{
    int pairs = 0;
    for (const auto& [file, grid] : SerializedGrids())
    {
        // The twin is found by name: "one_byte.ulm" loses its last 4 characters and gains ".zlm".
        // Samples without a twin are skipped.
        if (!file.ends_with(".ulm") || !SerializedGrids().contains(file.substr(0, file.size() - 4) + ".zlm"))
            continue;
        ++pairs;
        EXPECT_EQ(Read(grid.m_bytes), Read(SerializedGrids().at(file.substr(0, file.size() - 4) + ".zlm").m_bytes))
            << file;
    }
    // Without this check the test would pass when no pair was found.
    EXPECT_GT(pairs, 0);
}

TEST(MotionLevelGridFormat, DecompressionGivesThePlainForm)
{
    const std::vector<uint8_t>& plain = SerializedGrids().at("one_byte.ulm").m_bytes;
    const std::vector<uint8_t>& compressed = SerializedGrids().at("one_byte.zlm").m_bytes;
    // Stale content on purpose: the comparison below fails if decompression appends instead of
    // replacing.
    std::vector<uint8_t> output{1, 2, 3};
    DecompressGridData(compressed.data(), compressed.size(), output);
    EXPECT_EQ(plain, output);
    // Plain input must clear the output, which still holds the grid from the call before; the
    // query takes an empty output as the sign to read its input directly.
    DecompressGridData(plain.data(), plain.size(), output);
    EXPECT_TRUE(output.empty());
}

// The location names the step that refused the grid.
TEST(MotionLevelGridFormat, ErrorsNameTheirStep)
{
    // truncated.zlm is compressed, yet the header check refuses it, so decompression has to let it
    // pass.
    const struct
    {
        const char* file;
        const char* step;
    } cases[] = {
        {"three_bytes.ulm", "NmMediaProcessing::DecompressGridData ("},
        {"not_zlib.zlm", "NmMediaProcessing::DecompressGridData ("},
        {"over_bound.zlm", "NmMediaProcessing::DecompressGridData ("},
        {"bad_magic.ulm", "NmMediaProcessing::ReadAndValidateHeader ("},
        {"truncated.zlm", "NmMediaProcessing::ReadAndValidateHeader ("},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t>& bytes = SerializedGrids().at(c.file).m_bytes;
        CmMlgQueryDetails query(bytes.data(), bytes.size());
        try
        {
            query.UpdateValuesFromSerializedGridData();
            ADD_FAILURE() << c.file << " was read";
        }
        catch (const NmError::CmIntegrityError& e)
        {
            EXPECT_TRUE(e.GetLocation().starts_with(c.step)) << c.file << ": " << e.GetLocation();
        }
    }
}
} // namespace
