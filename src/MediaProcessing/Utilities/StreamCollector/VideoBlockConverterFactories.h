#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <functional>
#include <memory>

// The test seam of the block converters: the video factories they make their sequence splitters
// with can be replaced. Safe to use from any thread; with nothing injected a conversion pays one
// atomic load.
namespace NmMediaProcessing
{
class CmVideoBlockConverterFactories
{
public:
    using factory_maker_t = std::function<std::unique_ptr<ImVideoFactory>(uint32_t codec)>;

    // Every block converter makes its factories with `maker` from now on.
    static void InjectVideoFactory(factory_maker_t maker);
    static void Clear();

    // The injected factory for `codec`, or empty when none is injected.
    static std::unique_ptr<ImVideoFactory> CreateInjectedVideoFactory(uint32_t codec);
};

using CmVideoBlockConverterFactoryScope = NmPlatform::CmSeamScope<CmVideoBlockConverterFactories>;
} // namespace NmMediaProcessing
