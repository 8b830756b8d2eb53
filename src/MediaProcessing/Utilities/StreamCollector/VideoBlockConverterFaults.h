#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"

#include <cstdint>
#include <functional>
#include <memory>

// The test seam of the block converters: the video factories they make their sequence splitters
// with can be replaced. Safe to use from any thread; with nothing injected a conversion pays one
// atomic load.
namespace NmMediaProcessing
{
class CmVideoBlockConverterFaults
{
public:
    using factory_maker_t = std::function<std::unique_ptr<ImVideoFactory>(uint32_t codec)>;

    // Every block converter makes its factories with `maker` from now on.
    static void InjectVideoFactory(factory_maker_t maker);
    static void Clear();

    // The injected factory for `codec`, or empty when none is injected.
    static std::unique_ptr<ImVideoFactory> CreateInjectedVideoFactory(uint32_t codec);
};

// Clears the seam when a test scope begins and ends, so no fault leaks into the next test.
class CmVideoBlockConverterFaultScope
{
public:
    CmVideoBlockConverterFaultScope() { CmVideoBlockConverterFaults::Clear(); }
    ~CmVideoBlockConverterFaultScope() { CmVideoBlockConverterFaults::Clear(); }
    CmVideoBlockConverterFaultScope(const CmVideoBlockConverterFaultScope&) = delete;
    CmVideoBlockConverterFaultScope& operator=(const CmVideoBlockConverterFaultScope&) = delete;
};
} // namespace NmMediaProcessing
