/*
 * Checks the stream contracts from the caller's side, first at compile time and then with the
 * memory streams. The test writes four bytes through the output interface, carries them over in a
 * string and reads them back through the input interface until nothing is left.
 */
#include "Primitives/Common/InputOutputStream.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace
{
// Each stream contract reaches ImStreamTypes once; an ambiguous base would not convert.
static_assert(std::is_convertible_v<NmCommon::ImInputOutputStream*, NmCommon::ImStreamTypes*>);
static_assert(std::has_virtual_destructor_v<NmCommon::ImInputStream> &&
              std::has_virtual_destructor_v<NmCommon::ImOutputStream>);
static_assert(NmCommon::ImStreamTypes::mode_default == 0 && NmCommon::ImStreamTypes::mode_blocking == 1 &&
              NmCommon::ImStreamTypes::mode_non_blocking == 2);
} // namespace

TEST(StreamInterfaces, MemoryStreamsServeTheirInterfacesAndAreReleasedThroughThem)
{
    std::unique_ptr<NmCommon::ImOutputStream> output = std::make_unique<NmCommon::CmMemoryOutputStream>();
    EXPECT_EQ(4u, output->Write("abcd", 4, NmCommon::ImStreamTypes::mode_default));
    output->Flush();
    // GetData belongs to the concrete class, hence the downcast; the string outlives the stream
    // destroyed below.
    const std::string written = static_cast<NmCommon::CmMemoryOutputStream&>(*output).GetData();
    EXPECT_EQ("abcd", written);
    output.reset();

    std::unique_ptr<NmCommon::ImInputStream> input =
        std::make_unique<NmCommon::CmMemoryInputStream>(written.data(), written.size());
    // Larger than the text and zero-filled, so a NUL follows the four bytes read.
    char buffer[10] = {};
    EXPECT_EQ(4u, input->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_non_blocking));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_EQ(0u, input->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
}
