#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiAlphaComp.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>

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
            Ipp8u* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<Ipp8u>(p[3] == 0 ? 0 : p[c] % (p[3] + 1));
        }
    return image;
}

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
        std::mt19937 random(static_cast<unsigned>(s.width * 5 + s.height));
        // pixman wants rows of whole 32-bit words.
        const SmTestImage over = MakePremultiplied(random, s.width, s.height, 4);
        const SmTestImage under = MakePremultiplied(random, s.width, s.height, 8);
        SmTestImage dst = MakeImage(random, s.width, s.height, 4, 3);
        ASSERT_EQ(ippStsNoErr, ippiAlphaComp_8u_AC4R(over.Data(), over.step, under.Data(), under.step, dst.Data(),
                                                     dst.step, over.Size(), ippAlphaOverPremul));
        EXPECT_TRUE(dst.PaddingIntact());

        SmTestImage reference = under;
        pixman_image_t* source =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height,
                                     reinterpret_cast<uint32_t*>(const_cast<Ipp8u*>(over.Data())), over.step);
        pixman_image_t* target = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, s.width, s.height, reinterpret_cast<uint32_t*>(reference.Data()), reference.step);
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, s.width, s.height);
        pixman_image_unref(source);
        pixman_image_unref(target);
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
                    const double colourA = premultiplied ? a.At(x, y)[c] : a.At(x, y)[c] * alphaA;
                    const double colourB = premultiplied ? b.At(x, y)[c] : b.At(x, y)[c] * alphaB;
                    // Allow for the last bit of floating-point error on exact halves.
                    const double exact = colourA * f.a + colourB * f.b;
                    ASSERT_EQ(RoundHalfUp(exact + 1e-9), dst.At(x, y)[c]) << "type " << type << " channel " << c;
                }
                ASSERT_EQ(RoundHalfUp(255 * (alphaA * f.a + alphaB * f.b) + 1e-9), dst.At(x, y)[3]) << "type " << type;
            }
    }
    Ipp8u pixel[4] = {};
    EXPECT_EQ(ippStsAlphaTypeErr,
              ippiAlphaComp_8u_AC4R(pixel, 4, pixel, 4, pixel, 4, IppiSize{1, 1}, static_cast<IppiAlphaType>(12)));
}
