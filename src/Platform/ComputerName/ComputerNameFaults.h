#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <string>

// The test seam of the computer names: a test gives the machine a DNS domain of its choice or
// makes the calls fail, so that what depends on the domain runs on any machine. Safe to use from
// any thread; with nothing injected a call costs one atomic load.
namespace NmPlatform
{
class CmComputerNameFaults
{
public:
    // The DNS domain every later call answers, in place of the resolver's.
    static void InjectDnsDomain(const std::string& domain);
    // After `skip` calls that go ahead, the next `count` calls fail with the system error `code`.
    static void InjectFailure(uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Back to the resolver, with no failure to come.
    static void Clear();

    // Used by the stand-in: the code the call is to fail with (one pending failure is used up),
    // or 0 when it is to go ahead.
    static uint32_t TakeFailure();
    // True with the injected domain in `domain`.
    static bool GetInjectedDomain(std::string& domain);
};

using CmComputerNameFaultScope = CmSeamScope<CmComputerNameFaults>;
} // namespace NmPlatform
