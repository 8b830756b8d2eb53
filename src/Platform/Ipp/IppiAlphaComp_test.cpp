/*
 * Checks the composition at two levels. The public call is compared with pixman for the
 * premultiplied over and with a floating-point evaluation of the factors for each type; the row
 * functions are then called directly and compared byte for byte with an integer formula. The row
 * tests take their functions from one table and skip those the processor cannot run, so a pass
 * covers only the widths of the machine at hand. The random generators have fixed seeds, so a
 * failure comes back on the next run.
 */
#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiAlphaComp.h"
#include "Platform/Ipp/IppiAlphaCompRows.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
// Valid premultiplied pixels: no colour channel above the alpha.
SmTestImage MakePremultiplied(std::mt19937& random, int w, int h, int padding)
{
    SmTestImage image = MakeImage(random, w, h, 4, padding);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The alpha byte is read and never written here, so it stays as generated and bounds
            // the other three. With alpha 100 a colour of 230 becomes 230 % 101 = 28; with alpha
            // 255 the colour is unchanged.
            Ipp8u* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<Ipp8u>(p[3] == 0 ? 0 : p[c] % (p[3] + 1));
        }
    return image;
}

// The reference rounding: adding a half before the floor sends 2.5 to 3, and the clamp turns a sum
// such as 455 into 255.
int RoundHalfUp(double v)
{
    const double r = std::floor(v + 0.5);
    return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}
} // namespace

TEST(IppiAlphaComp, PremultipliedOverMatchesPixman)
{
    for (const SmSize& s : kTestSizes)
    {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        // The seed comes from the size alone, so one size gives the same pixels whatever the rest
        // of the list holds.
        std::mt19937 random(static_cast<unsigned>(s.width * 5 + s.height));
        // pixman wants rows of whole 32-bit words.
        const SmTestImage over = MakePremultiplied(random, s.width, s.height, 4);
        // The three images have different paddings, so using the step of one image for another
        // would read or write the wrong rows.
        const SmTestImage under = MakePremultiplied(random, s.width, s.height, 8);
        SmTestImage dst = MakeImage(random, s.width, s.height, 4, 3);
        ASSERT_EQ(ippStsNoErr, ippiAlphaComp_8u_AC4R(over.Data(), over.step, under.Data(), under.step, dst.Data(),
                                                     dst.step, over.Size(), ippAlphaOverPremul));
        EXPECT_TRUE(dst.PaddingIntact());

        // pixman composes into its target, so the reference starts as a copy of the lower image
        // and ends as the result.
        SmTestImage reference = under;
        // In a8r8g8b8 the alpha is the top byte of the word, which is the fourth byte in memory on
        // a little-endian machine. Over treats the three colours alike, so their order does not
        // matter. The const_cast serves a parameter type; the source is only read.
        pixman_image_t* source =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height,
                                     reinterpret_cast<uint32_t*>(const_cast<Ipp8u*>(over.Data())), over.step);
        pixman_image_t* target = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, s.width, s.height, reinterpret_cast<uint32_t*>(reference.Data()), reference.step);
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, s.width, s.height);
        // This releases only the pixman descriptors; the pixels were supplied by the test images,
        // which still own them and are read below.
        pixman_image_unref(source);
        pixman_image_unref(target);
        // A difference of one is accepted here, so this test settles the formula and the channel
        // layout; exact rounding is left to the tests below.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(reference.At(x, y)[c], dst.At(x, y)[c], 1) << x << "," << y << " channel " << c;
    }
}

TEST(IppiAlphaComp, EveryTypeFollowsItsFactors)
{
    struct SmFactors
    {
        double a;
        double b;
    };
    // Gives the factors for alphas scaled to 0..1. The remainder by six relies on the enumeration
    // listing the six straight types and then their premultiplied twins in the same order,
    // starting at a multiple of six. For case 4 with alphas 0.2 and 1 the factors are 0 and 0.8.
    auto factors = [](int type, double alphaA, double alphaB)
    {
        switch (type % 6)
        {
        case 0: return SmFactors{1, 1 - alphaA};
        case 1: return SmFactors{alphaB, 0};
        case 2: return SmFactors{1 - alphaB, 0};
        case 3: return SmFactors{alphaB, 1 - alphaA};
        case 4: return SmFactors{1 - alphaB, 1 - alphaA};
        default: return SmFactors{1, 1};
        }
    };
    std::mt19937 random(11);
    const SmTestImage a = MakeImage(random, 37, 9, 4);
    const SmTestImage b = MakeImage(random, 37, 9, 4, 1);
    for (int type = ippAlphaOver; type <= ippAlphaPlusPremul; ++type)
    {
        // A fresh copy for each type keeps b intact, and the expected values below are computed
        // from b after dst has been overwritten.
        SmTestImage dst = b;
        // The destination is the second source: composition in place.
        ASSERT_EQ(ippStsNoErr, ippiAlphaComp_8u_AC4R(a.Data(), a.step, dst.Data(), dst.step, dst.Data(), dst.step,
                                                     a.Size(), static_cast<IppiAlphaType>(type)));
        const bool premultiplied = type >= ippAlphaOverPremul;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const double alphaA = a.At(x, y)[3] / 255.0;
                const double alphaB = b.At(x, y)[3] / 255.0;
                const SmFactors f = factors(type, alphaA, alphaB);
                for (int c = 0; c < 3; ++c)
                {
                    // For the straight over, colour 200 at alpha 51 gives 200 * 0.2 = 40; above an
                    // opaque colour of 100 the result is 40 + 100 * 0.8 = 120.
                    const double colourA = premultiplied ? a.At(x, y)[c] : a.At(x, y)[c] * alphaA;
                    const double colourB = premultiplied ? b.At(x, y)[c] : b.At(x, y)[c] * alphaB;
                    // Allow for the last bit of floating-point error on exact halves.
                    const double exact = colourA * f.a + colourB * f.b;
                    // True results are multiples of 1/65025, so the added 1e-9 is too small to
                    // lift a value that lies below a half over it.
                    ASSERT_EQ(RoundHalfUp(exact + 1e-9), dst.At(x, y)[c]) << "type " << type << " channel " << c;
                }
                // The alpha has the same formula for straight and premultiplied types, as it is
                // never multiplied by itself.
                ASSERT_EQ(RoundHalfUp(255 * (alphaA * f.a + alphaB * f.b) + 1e-9), dst.At(x, y)[3]) << "type " << type;
            }
    }
    // The pointers, steps and size are all usable, so the type, one past the last that the loop
    // above reaches, is the only reason for an error.
    Ipp8u pixel[4] = {};
    EXPECT_EQ(ippStsAlphaTypeErr,
              ippiAlphaComp_8u_AC4R(pixel, 4, pixel, 4, pixel, 4, IppiSize{1, 1}, static_cast<IppiAlphaType>(12)));
}

namespace
{
// One row function with the name shown in failures. It may be called only when present is true,
// since the processor would fault on instructions it does not have.
struct SmOverForm
{
    const char* name;
    NmPlatform::NmIppDetail::OverPremultipliedRow row;
    bool present;
};

std::vector<SmOverForm> OverForms()
{
    using namespace NmPlatform::NmIppDetail;
    return {{"generic", OverPremultipliedGeneric, true},
            {"SSSE3", OverPremultipliedSsse3, HasSsse3()},
            {"AVX2", OverPremultipliedAvx2, HasAvx2()}};
}

// A + B * (255 - alpha) / 255 rounded half up, saturated: an integer form of its own.
Ipp8u OverByte(unsigned a, unsigned b, unsigned alpha)
{
    // Doubling both sides of n / 255 + 1/2 keeps the rounding in integers: (2n + 255) / 510. For a
    // = 10, b = 100, alpha = 200 that is (11000 + 255) / 510 = 22, and the result is 32.
    const unsigned v = a + (2 * b * (255 - alpha) + 255) / 510;
    return static_cast<Ipp8u>(v > 255 ? 255 : v);
}
} // namespace

// Every alpha with every pair of bytes, whether premultiplied or not (colours above the alpha
// saturate), through each vector width this processor has.
TEST(IppiAlphaComp, PremultipliedOverIsExactForEveryByteInEveryVectorWidth)
{
    // Each pixel carries three (A, B) pairs, so 21846 pixels cover all 65536 pairs.
    constexpr int kWidth = (65536 + 2) / 3;
    std::vector<Ipp8u> s1(kWidth * 4), s2(kWidth * 4), d(kWidth * 4);
    for (const SmOverForm& form : OverForms())
    {
        if (!form.present)
            continue;
        SCOPED_TRACE(form.name);
        for (unsigned alpha = 0; alpha < 256; ++alpha)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                for (int c = 0; c < 3; ++c)
                {
                    // The last pixel runs to index 65537, so the mask wraps the final two pairs to
                    // 0 and 1. Pair 0x1234 puts 0x12 in A and 0x34 in B.
                    const unsigned pair = static_cast<unsigned>(x * 3 + c) & 0xFFFF;
                    s1[x * 4 + c] = static_cast<Ipp8u>(pair >> 8);
                    s2[x * 4 + c] = static_cast<Ipp8u>(pair);
                }
                s1[x * 4 + 3] = static_cast<Ipp8u>(alpha);
                // The low byte of x runs through all 256 values, so the alpha channel is also
                // tested with every B for each alpha.
                s2[x * 4 + 3] = static_cast<Ipp8u>(x);
            }
            form.row(s1.data(), s2.data(), d.data(), kWidth);
            // The fourth byte follows the same formula as the colours, with A equal to the alpha
            // itself.
            for (int i = 0; i < kWidth * 4; ++i)
                ASSERT_EQ(OverByte(s1[i], s2[i], alpha), d[i]) << "alpha " << alpha << " byte " << i;
        }
    }
}

// Rows of every length up to a few vectors (the remainders of each width), the destination
// apart or one of the sources.
TEST(IppiAlphaComp, PremultipliedOverRowsOfEveryLengthAndInPlace)
{
    std::mt19937 random(5);
    for (const SmOverForm& form : OverForms())
    {
        if (!form.present)
            continue;
        for (int width = 0; width <= 40; ++width)
        {
            SCOPED_TRACE(::testing::Message() << form.name << " width " << width);
            const SmTestImage a = MakeImage(random, width + 1, 1, 4);
            const SmTestImage b = MakeImage(random, width + 1, 1, 4);
            // Target 0 writes to a separate row, 1 over the first source and 2 over the second.
            // The expected values are taken from a and b, which stay untouched because d is a
            // copy.
            for (int target = 0; target < 3; ++target)
            {
                SmTestImage d = target == 1 ? a : target == 2 ? b : MakeImage(random, width + 1, 1, 4);
                // The pixel after the row must stay as it is.
                const SmTestImage before = d;
                const Ipp8u* s1 = target == 1 ? d.Data() : a.Data();
                const Ipp8u* s2 = target == 2 ? d.Data() : b.Data();
                form.row(s1, s2, d.Data(), width);
                // i / 4 * 4 + 3 is the alpha byte of the pixel that holds byte i: bytes 4 to 7 all
                // use byte 7.
                for (int i = 0; i < width * 4; ++i)
                    ASSERT_EQ(OverByte(a.bytes[static_cast<size_t>(i)], b.bytes[static_cast<size_t>(i)],
                                       a.bytes[static_cast<size_t>(i / 4 * 4 + 3)]),
                              d.bytes[static_cast<size_t>(i)])
                        << "target " << target << " byte " << i;
                // At width 0 this covers the whole image, so an empty row must write nothing.
                for (size_t i = static_cast<size_t>(width) * 4; i < before.bytes.size(); ++i)
                    ASSERT_EQ(before.bytes[i], d.bytes[i]) << "target " << target << " byte " << i;
            }
        }
    }
}
