/*
 * Checks CastByClass against dynamic_cast over small class graphs that mix a virtual base, a
 * second polymorphic base and several depths of derivation. One test builds three rounds of the
 * same eleven classes and casts each object from its SmRoot part and, where it has one, from its
 * SmSide part. Each pair of target and source type has a memo of its own, which lasts across all
 * the objects the loop visits.
 */
#include "Primitives/Common/ClassMemo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using NmCommon::CastByClass;

namespace
{
struct SmRoot
{
    virtual ~SmRoot() = default;
    int root = 1;
};
// The virtual base lets the distance between the SmRoot and SmShared parts differ from one
// complete class to another, so an offset is only valid for the exact class it was measured on.
struct SmShared : virtual SmRoot
{
    int shared = 2;
};
struct SmSide
{
    // SmSide does not derive from SmRoot, so it needs a virtual function of its own to serve as
    // the source of a dynamic_cast.
    virtual ~SmSide() = default;
    int side = 3;
};
struct SmLeft : SmShared
{
    int left = 4;
};
struct SmRight : SmShared, SmSide
{
    int right = 5;
};
struct SmBoth : SmLeft, SmSide
{
    int both = 6;
};
// Holds an SmRight part but is another exact class, so it gets its own memo entry.
struct SmDeep : SmRight
{
    std::string padding = "deep";
};
// More classes than the memo remembers at once.
template <int N> struct SmMany : SmSide, virtual SmRoot
{
    int many = N;
};
} // namespace

// The remembered cast answers as dynamic_cast does for every class, however often a class comes
// by: down, across to a second base and to a virtual base's derived part, or nothing.
TEST(ClassMemo, CastByClassAnswersAsDynamicCast)
{
    std::vector<std::unique_ptr<SmRoot>> objects;
    for (int round = 0; round < 3; ++round)
    {
        objects.push_back(std::make_unique<SmRoot>());
        objects.push_back(std::make_unique<SmShared>());
        objects.push_back(std::make_unique<SmLeft>());
        objects.push_back(std::make_unique<SmRight>());
        objects.push_back(std::make_unique<SmBoth>());
        objects.push_back(std::make_unique<SmDeep>());
        objects.push_back(std::make_unique<SmMany<1>>());
        objects.push_back(std::make_unique<SmMany<2>>());
        objects.push_back(std::make_unique<SmMany<3>>());
        objects.push_back(std::make_unique<SmMany<4>>());
        objects.push_back(std::make_unique<SmMany<5>>());
    }
    // From SmRoot, eleven classes pass through eight entries: the ninth overwrites the first, so
    // SmRoot must be computed again in round two.
    for (const auto& object : objects)
    {
        SmRoot* root = object.get();
        const SmRoot* constant = root;
        EXPECT_EQ(dynamic_cast<SmShared*>(root), CastByClass<SmShared>(root)) << typeid(*root).name();
        EXPECT_EQ(dynamic_cast<SmLeft*>(root), CastByClass<SmLeft>(root)) << typeid(*root).name();
        EXPECT_EQ(dynamic_cast<SmSide*>(root), CastByClass<SmSide>(root)) << typeid(*root).name();
        EXPECT_EQ(dynamic_cast<const SmRight*>(constant), CastByClass<const SmRight>(constant)) << typeid(*root).name();
        EXPECT_EQ(dynamic_cast<SmDeep*>(root), CastByClass<SmDeep>(root)) << typeid(*root).name();
        // Eight classes have an SmSide part and just fit the memo, so later rounds are answered
        // from it, including the remembered "no such part" of the SmMany classes.
        if (auto* side = dynamic_cast<SmSide*>(root))
        {
            EXPECT_EQ(dynamic_cast<SmShared*>(side), CastByClass<SmShared>(side)) << typeid(*root).name();
        }
    }
    // The typed null lets From be deduced; it is answered before the object is dereferenced.
    EXPECT_EQ(nullptr, CastByClass<SmShared>(static_cast<SmRoot*>(nullptr)));
}
