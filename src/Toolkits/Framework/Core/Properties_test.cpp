/*
 * Checks the concrete property types against the contract of their common interface: raw bytes,
 * typed value and independent clone. The plain types are compared with an outside reference,
 * Python's struct module, so an error in layout or byte order cannot hide in matching test code.
 * String, byte array and data properties own storage, so their tests look at null or terminated
 * buffers, at addresses, and at what remains after one of two copies changes or is destroyed.
 */
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace
{
using namespace NmToolkit;

// An empty property gives an empty text without its data pointer being read, so null data is fine
// at size 0.
std::string Hex(const ImProperty& property)
{
    std::string text;
    char digits[3];
    for (uint64_t i = 0; i < property.GetSize(); ++i)
    {
        std::snprintf(digits, sizeof digits, "%02x", property.GetData()[i]);
        text += digits;
    }
    return text;
}

// Hexadecimal notation writes a double exactly, so Python's float.fromhex gets the same bits back,
// down to the smallest denormal; infinity passes as a word it also accepts.
std::string HexFloat(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The raw bytes of the plain properties, and of their clones, are what Python's struct module
// packs for the same values in little-endian order.
TEST(Properties, PlainBytesAgreeWithPythonStruct)
{
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double infinity = std::numeric_limits<double>::infinity();
    struct SmCase
    {
        std::string format; // struct format letter and the value as Python reads it
        std::string value;
        std::shared_ptr<ImProperty> property;
    };
    // Values with unequal bytes expose a wrong order: 0x12345678 must come out as 78563412.
    // Negative zero differs from zero only in its sign bit, so it catches a value that was
    // compared or normalised instead of copied.
    const SmCase cases[] = {
        {"?", "False", std::make_shared<CmBooleanProperty>(false)},
        {"?", "True", std::make_shared<CmBooleanProperty>(true)},
        {"i", "0", std::make_shared<CmInt32Property>(0)},
        {"i", "-1", std::make_shared<CmInt32Property>(-1)},
        {"i", "305419896", std::make_shared<CmInt32Property>(0x12345678)},
        {"i", "-2147483648", std::make_shared<CmInt32Property>(std::numeric_limits<int32_t>::min())},
        {"q", "9223372036854775807", std::make_shared<CmInt64Property>(std::numeric_limits<int64_t>::max())},
        {"q", "-81985529216486895", std::make_shared<CmInt64Property>(-0x0123456789abcdefLL)},
        {"d", HexFloat(1.5), std::make_shared<CmDoubleProperty>(1.5)},
        {"d", HexFloat(-0.0), std::make_shared<CmDoubleProperty>(-0.0)},
        {"d", HexFloat(-2.25e300), std::make_shared<CmDoubleProperty>(-2.25e300)},
        {"d", HexFloat(smallest), std::make_shared<CmDoubleProperty>(smallest)},
        {"d", HexFloat(infinity), std::make_shared<CmDoubleProperty>(infinity)},
        {"q", "-11644473600000", std::make_shared<CmUTCTimeProperty>(-11644473600000)},
        {"q", "1700000000123", std::make_shared<CmUTCTimeProperty>(1700000000123)},
    };
    std::string arguments;
    // All cases go into one command, so Python starts once. It prints one line per argument in the
    // same order, and the loop below relies on that to pair lines with cases.
    for (const SmCase& c : cases)
        arguments += " " + NmTestSupport::ShellQuoted(c.format + ":" + c.value);
    int status = -1;
    std::istringstream packed(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c " +
            NmTestSupport::ShellQuoted("import struct, sys\n"
                                       "read = {'?': lambda v: v == 'True', 'i': int, 'q': int, 'd': float.fromhex}\n"
                                       "for a in sys.argv[1:]:\n"
                                       "    f, v = a.split(':', 1)\n"
                                       "    print(struct.pack('<' + f, read[f](v)).hex())\n") +
            arguments,
        &status));
    ASSERT_EQ(0, status) << "python3 is needed for this test";
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.format + " " + c.value);
        std::string expected;
        // Stops at the first missing line, since every later case would have nothing to compare
        // with.
        ASSERT_TRUE(packed >> expected);
        EXPECT_EQ(expected, Hex(*c.property));
        const std::unique_ptr<ImProperty> clone(c.property->Clone());
        EXPECT_NE(c.property.get(), clone.get());
        // Dereferencing makes typeid report the dynamic type. Bytes alone would not do: a 64-bit
        // integer and a time both pack as eight bytes, so a clone of the wrong type could match.
        EXPECT_EQ(typeid(*c.property), typeid(*clone));
        EXPECT_EQ(expected, Hex(*clone));
    }
}

TEST(Properties, TypedValuesReadBack)
{
    EXPECT_TRUE(CmBooleanProperty(true).GetValue());
    EXPECT_EQ(-7, CmInt32Property(-7).GetValue());
    EXPECT_EQ(int64_t{1} << 40, CmInt64Property(int64_t{1} << 40).GetValue());
    EXPECT_EQ(0.25, CmDoubleProperty(0.25).GetValue());
    EXPECT_EQ(-11644473600000, CmUTCTimeProperty(-11644473600000).GetValue());
    // Read as their names imply, through the one ImProperty part.
    const std::unique_ptr<ImProperty> property(new CmDoubleProperty(3.5));
    ASSERT_NE(nullptr, dynamic_cast<ImDoubleProperty*>(property.get()));
    // A cast to another value type gives null and does not convert, so a reader must ask for the
    // interface that fits.
    EXPECT_EQ(nullptr, dynamic_cast<ImInt64Property*>(property.get()));
}

TEST(Properties, StringBytesEndInOneUncountedZero)
{
    // The explicit length 3 keeps the embedded zero; without it the string would end after "a".
    // The size must therefore come from the string and not from a search for the first zero.
    for (const std::string& text : {std::string(), std::string("Decoder"), std::string("a\0b", 3)})
    {
        const CmStringProperty property(text);
        EXPECT_EQ(text.size(), property.GetSize());
        ASSERT_NE(nullptr, property.GetData());
        EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(property.GetData()), property.GetSize()));
        // Reads one byte past the counted size, which is valid only because the terminator is
        // stored there.
        EXPECT_EQ(0, property.GetData()[property.GetSize()]);
        EXPECT_EQ(text, property.GetValue());
        // Equal addresses show that the reference leads to a stored string and not to one made for
        // each call.
        EXPECT_EQ(&property.GetValueReference(), &property.GetValueReference());
        const std::unique_ptr<ImProperty> clone(property.Clone());
        EXPECT_EQ(text, dynamic_cast<const ImStringProperty&>(*clone).GetValueReference());
        EXPECT_NE(property.GetData(), clone->GetData());
    }
}

TEST(Properties, ByteArraysAreFilledInPlaceAndClonedApart)
{
    const CmByteArrayProperty none(0u);
    EXPECT_EQ(0u, none.GetSize());
    // No bytes means null here, whereas an empty string property still has a buffer with its
    // terminator.
    EXPECT_EQ(nullptr, none.GetData());
    EXPECT_EQ(nullptr, CmByteArrayProperty(std::vector<uint8_t>()).GetData());

    CmByteArrayProperty filled(3u);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), filled.GetValue());
    // GetValue gives access to the stored vector itself, so the write shows up in the raw bytes
    // without a setter.
    filled.GetValue()[1] = 0xAB;
    EXPECT_EQ(3u, filled.GetSize());
    EXPECT_EQ(0xAB, filled.GetData()[1]);

    const std::unique_ptr<ImProperty> clone(filled.Clone());
    // Growing the original after cloning shows the vectors are separate: the clone stays at three
    // bytes while the original reaches four.
    filled.GetValue().push_back(9);
    const auto& cloned = dynamic_cast<const ImByteArrayProperty&>(*clone);
    EXPECT_EQ((std::vector<uint8_t>{0, 0xAB, 0}), cloned.GetValue());
    EXPECT_EQ(4u, filled.GetSize());
}

// The property owns its item and answers the item's data block; its clone holds a deep copy,
// and deleting either leaves the other whole (ASan watches the reads).
TEST(Properties, DataPropertyOwnsItsItemAndClonesIt)
{
    const std::vector<uint8_t>& packet = NmGenericByteDataTest::GoldenPacket("video");
    // release() hands the item over to the property, which deletes it.
    auto property = std::make_unique<CmDataProperty>(NmToolkitTest::MediaDataOver(packet).release());
    ASSERT_EQ(packet.size(), property->GetSize());
    // The same address means the property exposes the item's own block and keeps no second copy.
    EXPECT_EQ(property->GetValue()->GetDataPointer(), property->GetData());
    EXPECT_EQ(packet, std::vector<uint8_t>(property->GetData(), property->GetData() + property->GetSize()));

    std::unique_ptr<ImProperty> clone(property->Clone());
    const auto& cloned = dynamic_cast<const ImDataProperty&>(*clone);
    ASSERT_NE(nullptr, cloned.GetValue());
    // Different items, so neither destructor can free what the other still reads.
    EXPECT_NE(property->GetValue(), cloned.GetValue());
    EXPECT_EQ(packet.size(), clone->GetSize());
    clone.reset();
    EXPECT_EQ(packet, std::vector<uint8_t>(property->GetData(), property->GetData() + property->GetSize()));

    // The first clone is gone, so a new one is taken for the opposite order: the original dies
    // first and the clone is read afterwards.
    clone.reset(property->Clone());
    property.reset();
    EXPECT_EQ(packet, std::vector<uint8_t>(clone->GetData(), clone->GetData() + clone->GetSize()));
}

TEST(Properties, DataPropertyWithoutItemClonesToNone)
{
    const CmDataProperty empty(nullptr);
    EXPECT_EQ(0u, empty.GetSize());
    EXPECT_EQ(nullptr, empty.GetData());
    // Cloning must cope with the null item and carry it over, not try to copy through it.
    const std::unique_ptr<ImProperty> clone(empty.Clone());
    EXPECT_EQ(nullptr, dynamic_cast<const ImDataProperty&>(*clone).GetValue());
    EXPECT_EQ(0u, clone->GetSize());
}
} // namespace
