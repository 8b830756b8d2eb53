/*
 * Gives a test a balancer whose surroundings it controls: the adapters, the time, the registry and
 * the debugger output. Make hands the fake manager to the balancer and keeps a plain pointer to
 * it, through which a test can swap the adapters while the balancer lives.
 */
#pragma once

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/FakeVideoAdapter.h"
#include "TestSupport/FakeVideoAdapterManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace NmTestSupport
{
using FakeAdapter = std::shared_ptr<CmFakeVideoAdapter>;

// A balancer over fake adapters on a simulated clock, on a developer machine whose registry the
// test fills, with the debugger output captured.
class CmLoadBalancerFixture : public ::testing::Test
{
protected:
    // A new balancer, its interval starting now.
    NmMediaProcessing::CmVideoLoadBalancer& Make(const std::vector<FakeAdapter>& adapters)
    {
        auto manager = std::make_unique<CmFakeVideoAdapterManager>(
            std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>>(adapters.begin(), adapters.end()));
        // Taken before the move empties `manager`. The pointer is valid as long as the balancer
        // that owns the manager; the next Make destroys that balancer and so also ends the
        // references returned earlier.
        m_manager = manager.get();
        m_balancer = std::make_unique<NmMediaProcessing::CmVideoLoadBalancer>(std::move(manager));
        return *m_balancer;
    }

    static NmMediaProcessing::SmStreamCodecInfo Info(uint32_t codec) { return {codec, {}}; }
    static NmMediaProcessing::SmVideoDecoderSettings Settings(uint32_t implementation = 1, bool favourRender = true)
    {
        NmMediaProcessing::SmVideoDecoderSettings settings;
        settings.m_decoderImplementation = implementation;
        settings.m_gpuOutput = favourRender;
        return settings;
    }

    // The balancer is declared last and so destroyed first, while the clock, registry and capture
    // still stand.
    NmPlatform::CmSimulatedClock m_clock;
    CmDeveloperRegistry m_registry;
    NmPlatform::CmDebugOutputCapture m_output;
    CmFakeVideoAdapterManager* m_manager = nullptr;
    std::unique_ptr<NmMediaProcessing::CmVideoLoadBalancer> m_balancer;
};
} // namespace NmTestSupport
