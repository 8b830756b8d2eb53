/*
 * Checks the placement and moving rules on one thread, over fake adapters whose loads, monitors
 * and vendors are set by the test. AssignAdapter is tested for its rotation, ReconsiderAdapter for
 * load classes, the interval between moves and the pull of the display adapter. The tables make a
 * new balancer for each row, so no rotation position or interval carries over. Where the debug
 * output is compared as well, it shows which rule made the choice, not just that the right adapter
 * came out.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"

#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmMediaProcessing;
using NmTestSupport::CmFakeVideoAdapter;
using NmTestSupport::CmFakeVideoAdapterManager;
using NmTestSupport::FakeAdapter;

namespace
{
using VideoLoadBalancer = NmTestSupport::CmLoadBalancerFixture;

const std::string Reason = "LB: Should change adapter. Reason: ";

// The end of a debug line, which gives the loads of the current adapter. The line break is left to
// the caller, because the plain "has become unavailable" line ends without one.
std::string Load(uint32_t decoder, uint32_t renderer = 0, uint32_t memory = 0)
{
    return " Current load: (decoder load: " + std::to_string(decoder) + ", renderer load: " + std::to_string(renderer) +
           ", dedicated memory load: " + std::to_string(memory) + ", shared memory load: 0)";
}

// The message of the system's integrity error `call` throws, with its code and location.
template <class Call> std::string IntegrityFailure(Call call)
{
    try
    {
        call();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        // Cuts the parameter list off the location, leaving the qualified name of the function; a
        // location without " (" would stay whole, as find then gives npos.
        return error.GetMessage() + " | " + std::to_string(error.GetErrorCode()) + " | " +
               error.GetLocation().substr(0, error.GetLocation().find(" ("));
    }
    return "no error";
}
} // namespace

TEST_F(VideoLoadBalancer, AMachineWithOnlyTheSoftwareAdapterDecodesEverythingThere)
{
    const FakeAdapter software = CmFakeVideoAdapter::Software(1);
    // At 99 the processor is overloaded, yet with no other candidate the stream stays, forced or
    // not.
    software->SetLoad(99);
    CmVideoLoadBalancer& balancer = Make({software});
    for (const uint32_t codec : {1u, 4u, 7u, 10u, 14u, 15u, 128u})
    {
        EXPECT_EQ(software, balancer.AssignAdapter(Info(codec), 1, true, false)) << codec;
        EXPECT_EQ(software, balancer.ReconsiderAdapter(Info(codec), {}, software, true, Settings())) << codec;
        EXPECT_EQ(software, balancer.ReconsiderAdapter(Info(codec), {}, software, false, Settings())) << codec;
    }
    EXPECT_EQ(software, balancer.GetSoftwareAdapter());
    EXPECT_EQ(nullptr, balancer.GetDefaultAdapter());
    EXPECT_EQ(nullptr, balancer.GetMainDisplayAdapter());
    EXPECT_EQ("", m_output.GetText());
}

TEST_F(VideoLoadBalancer, SoftwareOnlyCodecsNeverReachHardware)
{
    const FakeAdapter software = CmFakeVideoAdapter::Software(1);
    // This hardware adapter claims to decode the software-only codecs too, so a placement on the
    // processor can come only from the balancer's own codec rule, not from the adapter's list.
    const FakeAdapter nvidia = std::make_shared<CmFakeVideoAdapter>(CmFakeVideoAdapter::SmDescription{
        "all", {2, 0}, 0x10DE, true, false, true, 90, 95, 0, {0,  1,  2,  3,  4,  5,  6,  7,   8,   9,
                                                              10, 11, 12, 13, 14, 15, 16, 127, 128, 129}});
    const uint32_t software_only[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 128};
    const uint32_t hardware[] = {0, 10, 14, 15, 16, 127, 129};
    {
        CmVideoLoadBalancer& balancer = Make({software, nvidia});
        for (const uint32_t codec : software_only)
        {
            EXPECT_EQ(software, balancer.AssignAdapter(Info(codec), 1, false, false)) << codec;
            EXPECT_EQ(software, balancer.ReconsiderAdapter(Info(codec), {}, nvidia, true, Settings())) << codec;
        }
        for (const uint32_t codec : hardware)
            EXPECT_EQ(nvidia, balancer.AssignAdapter(Info(codec), 1, false, false)) << codec;
    }
    // JPEG may be allowed on hardware; then it is placed like the others.
    m_registry.Write({"LoadBalancer-AllowJPEGOnHardware=dword:1"});
    // A new balancer, made once the registry value is written. The value frees codec 1; codec 4
    // stays on the processor.
    CmVideoLoadBalancer& balancer = Make({software, nvidia});
    EXPECT_EQ(nvidia, balancer.AssignAdapter(Info(1), 1, false, false));
    EXPECT_EQ(software, balancer.AssignAdapter(Info(4), 1, false, false));
}

TEST_F(VideoLoadBalancer, ImplementationChoosesTheVendors)
{
    const FakeAdapter software = CmFakeVideoAdapter::Software(1);
    const FakeAdapter intel = CmFakeVideoAdapter::Intel(2, true);
    const FakeAdapter nvidia = CmFakeVideoAdapter::Nvidia(3);
    // Render-only adapters decode nothing; one has a vendor outside the table.
    const FakeAdapter unknownVendor = CmFakeVideoAdapter::RenderOnly(4, 0x5143);
    const FakeAdapter amd = CmFakeVideoAdapter::RenderOnly(5, 0x1002);
    // `first` and `second` are the results of two placements in a row. Different adapters show a
    // rotation over two candidates, the same one twice a single candidate. In row {3, true, 10}
    // Nvidia is the vendor asked for but not integrated, so no hardware is left and the processor
    // takes the stream; in {2, false, 15} the Intel adapter does not decode the codec.
    const struct
    {
        uint32_t implementation;
        bool requireIntegrated;
        uint32_t codec;
        FakeAdapter first;
        FakeAdapter second;
    } cases[] = {
        {1, false, 10, intel, nvidia},
        {2, false, 10, intel, intel},
        {3, false, 10, nvidia, nvidia},
        {7, false, 10, software, software},
        {1, true, 10, intel, intel},
        {3, true, 10, software, software},
        {2, false, 15, software, software},
        {1, false, 15, nvidia, nvidia},
        // The values that name the back ends: none and software decoding stay on the processor,
        // the hardware ones go to their vendor's adapters.
        {0, false, 10, software, software},
        {5, false, 10, software, software},
        {4, false, 10, intel, intel},
        {6, false, 10, nvidia, nvidia},
    };
    for (const auto& c : cases)
    {
        CmVideoLoadBalancer& balancer = Make({software, intel, unknownVendor, nvidia, amd});
        EXPECT_EQ(c.first, balancer.AssignAdapter(Info(c.codec), c.implementation, false, c.requireIntegrated))
            << c.implementation << " " << c.requireIntegrated << " " << c.codec;
        EXPECT_EQ(c.second, balancer.AssignAdapter(Info(c.codec), c.implementation, false, c.requireIntegrated))
            << c.implementation << " " << c.requireIntegrated << " " << c.codec;
        // The same choice asked for a stream running on the processor. The hardware candidates are
        // loaded alike, so the first listed wins, which is also where the rotation starts;
        // `m_flag4` carries the demand for an integrated adapter.
        NmMediaProcessing::SmVideoDecoderSettings settings = Settings(c.implementation);
        settings.m_flag4 = c.requireIntegrated;
        EXPECT_EQ(c.first, balancer.ReconsiderAdapter(Info(c.codec), {}, software, true, settings));
    }

    // A value that names no implementation is refused as soon as a hardware adapter is asked.
    for (const uint32_t implementation : {8u, 255u})
    {
        CmVideoLoadBalancer& balancer = Make({software, intel});
        EXPECT_EQ("Unhandled Implementation type | 0 | "
                  "NmMediaProcessing::CmVideoLoadBalancer::UseAdapterAccordingToImplementation",
                  IntegrityFailure([&] { balancer.AssignAdapter(Info(10), implementation, false, false); }))
            << implementation;
        EXPECT_EQ("Unhandled Implementation type | 0 | "
                  "NmMediaProcessing::CmVideoLoadBalancer::UseAdapterAccordingToImplementation",
                  IntegrityFailure(
                      [&] { balancer.ReconsiderAdapter(Info(10), {}, software, true, Settings(implementation)); }));
        // With no hardware adapter to ask, the unknown value passes. This Make destroys the
        // balancer that `balancer` refers to, so it has to stay last in the loop.
        EXPECT_EQ(software, Make({software}).AssignAdapter(Info(10), implementation, false, false));
    }
}

TEST_F(VideoLoadBalancer, NewStreamsRotateOverTheCandidates)
{
    m_registry.Write({"LoadBalancer-AllowJPEGOnHardware=dword:1"});
    // A default index of -1 leaves no adapter the default. A favoured default takes two turns in a
    // row: with the second of three adapters the default, a round is 0, 1, 1, 2 and the fifth
    // stream starts over at 0. Without favour, without a default, or for JPEG (codec 1) a round is
    // 0, 1, 2.
    const struct
    {
        int defaultIndex;
        bool favourDefault;
        uint32_t codec;
        std::vector<int> order;
    } cases[] = {
        {0, true, 10, {0, 0, 1, 2, 0, 0, 1, 2}},  {1, true, 10, {0, 1, 1, 2, 0, 1, 1, 2}},
        {0, false, 10, {0, 1, 2, 0, 1, 2, 0, 1}}, {-1, true, 14, {0, 1, 2, 0, 1, 2, 0, 1}},
        {0, true, 1, {0, 1, 2, 0, 1, 2, 0, 1}},
    };
    for (const auto& c : cases)
    {
        const FakeAdapter adapters[] = {CmFakeVideoAdapter::Nvidia(1, c.defaultIndex == 0),
                                        CmFakeVideoAdapter::Nvidia(2, c.defaultIndex == 1),
                                        CmFakeVideoAdapter::Nvidia(3)};
        // Loads and exclusions play no part in a first placement.
        adapters[0]->SetLoad(99, 99, 99);
        CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), adapters[0], adapters[1], adapters[2]});
        std::vector<int> order;
        for (size_t i = 0; i < c.order.size(); ++i)
        {
            const auto chosen = balancer.AssignAdapter(Info(c.codec), 1, c.favourDefault, false);
            // The fakes carry LUIDs 1 to 3, so the low part less one is the index; the software
            // adapter, 9, would show as 8.
            order.push_back(static_cast<int>(chosen->GetLuid().LowPart) - 1);
        }
        EXPECT_EQ(c.order, order) << c.defaultIndex << " " << c.favourDefault << " " << c.codec;
    }

    // A position past the end of a shorter list starts over; JPEG keeps its own position.
    const FakeAdapter a = CmFakeVideoAdapter::Nvidia(1);
    const FakeAdapter b = CmFakeVideoAdapter::Nvidia(2);
    const FakeAdapter c = CmFakeVideoAdapter::Nvidia(3);
    CmVideoLoadBalancer& balancer = Make({a, b, c});
    EXPECT_EQ(a, balancer.AssignAdapter(Info(10), 1, false, false));
    EXPECT_EQ(b, balancer.AssignAdapter(Info(10), 1, false, false));
    EXPECT_EQ(a, balancer.AssignAdapter(Info(1), 1, false, false));
    // Two streams of codec 10 have moved that position to 2, one JPEG stream its own to 1. In the
    // list of two, 2 is past the end and starts over at a, while 1 still gives b; the next codec
    // 10 stream then goes on to b.
    m_manager->SetAdapters({a, b});
    EXPECT_EQ(a, balancer.AssignAdapter(Info(10), 1, false, false));
    EXPECT_EQ(b, balancer.AssignAdapter(Info(1), 1, false, false));
    EXPECT_EQ(b, balancer.AssignAdapter(Info(10), 1, false, false));
}

TEST_F(VideoLoadBalancer, LoadBoundsBelongToTheUpperClassAndMemoryWeighsNinetyPercentAsFull)
{
    m_registry.Write({"LoadBalancer-AllowOutputDebugString=dword:1"});
    const std::string over = Reason + "Current adapter is over the regular load threshold.";
    // The current adapter's bounds are 90 and 95: below 90 is regular, 90 to 94 fully loaded, from
    // 95 overloaded. Dedicated memory is divided by 0.9 before it is compared, so 80 stays below
    // the first bound and 81 reaches it. At 86 the expected reason is that the adapter is
    // unavailable, not that it passed the threshold as at a decoder load of 95.
    const struct
    {
        uint32_t decoder;
        uint32_t renderer;
        uint32_t memory;
        bool integrated;
        bool moves;
        std::string line;
    } cases[] = {
        {89, 0, 0, false, false, ""},
        {90, 0, 0, false, true, over + Load(90) + "\n"},
        {95, 0, 0, false, true, over + Load(95) + "\n"},
        {0, 95, 0, false, false, ""},                          // the renderer is not the decoder
        {0, 95, 0, true, true, over + Load(0, 95) + "\n"},     // unless they share an engine
        {0, 0, 80, false, false, ""},                          // 80 / 0.9 = 88
        {0, 0, 81, false, true, over + Load(0, 0, 81) + "\n"}, // 81 / 0.9 = 90
        {0, 0, 86, false, true, Reason + "Current adapter has become unavailable." + Load(0, 0, 86)}, // 95
    };
    for (const auto& c : cases)
    {
        const FakeAdapter current = std::make_shared<CmFakeVideoAdapter>(
            CmFakeVideoAdapter::SmDescription{"current", {1, 0}, 0x10DE, true, c.integrated, false, 90, 95, 0, {10}});
        const FakeAdapter other = CmFakeVideoAdapter::Nvidia(2);
        current->SetLoad({c.decoder, c.renderer, c.memory, 0});
        // A regular adapter to move to. Row 89 shows that its lower load, 60, is no reason to move
        // while the current one is still in the same class.
        other->SetLoad(60, 60, 60);
        CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(3), current, other});
        m_output.Clear();
        EXPECT_EQ(c.moves ? other : current, balancer.ReconsiderAdapter(Info(10), {}, current, true, Settings()))
            << c.decoder << " " << c.renderer << " " << c.memory;
        EXPECT_EQ(c.line, m_output.GetText()) << c.decoder << " " << c.renderer << " " << c.memory;
    }
}

TEST_F(VideoLoadBalancer, ARunningStreamStaysInTheBestClassAndMovesOncePerInterval)
{
    m_registry.Write({"LoadBalancer-AllowOutputDebugString=dword:1"});
    const FakeAdapter busy = CmFakeVideoAdapter::Nvidia(1);
    const FakeAdapter idle = CmFakeVideoAdapter::Nvidia(2);
    const FakeAdapter idler = CmFakeVideoAdapter::Nvidia(3);
    // At load 90 busy is fully loaded but not overloaded, so an unforced request leaves it just
    // because another adapter drives the display. Without this monitor the unforced moves below
    // would not happen.
    idle->SetMonitors(1); // decoded pictures are drawn there
    busy->SetLoad(50);
    idle->SetLoad(10);
    idler->SetLoad(10);
    CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), busy, idle, idler});

    EXPECT_EQ(busy, balancer.ReconsiderAdapter(Info(10), {}, busy, true, Settings())) << "same class: stays";
    busy->SetLoad(90);
    EXPECT_EQ(busy, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings())) << "within the first interval";
    m_clock.AdvanceMilliseconds(1999);
    EXPECT_EQ(busy, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
    EXPECT_EQ("", m_output.GetText());
    // 1999 + 1 = 2000 milliseconds since Make: the interval is over when it is reached, not one
    // tick later.
    m_clock.AdvanceMilliseconds(1);
    // Of two equally idle adapters the first listed.
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
    EXPECT_EQ(Reason + "Current adapter is over the regular load threshold." + Load(90) + "\n", m_output.GetText());

    // No other stream moves during the next interval, unless forced.
    m_clock.AdvanceMilliseconds(1999);
    EXPECT_EQ(busy, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
    // Force skips the interval but also restarts it: 1999 milliseconds after this move a request
    // still waits, though 3998 have passed since the unforced one.
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, busy, true, Settings()));
    m_clock.AdvanceMilliseconds(1999);
    EXPECT_EQ(busy, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings())) << "the forced move counts";
    m_clock.AdvanceMilliseconds(1);
    // The display adapter gives the reason to leave busy but not the target: idler at 10 wins over
    // idle at 20, although it drives no monitor.
    idle->SetLoad(20);
    EXPECT_EQ(idler, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings())) << "the least loaded";

    // Keeping the adapter leaves the interval where it was.
    m_clock.AdvanceMilliseconds(2000);
    // At 20 idle is still regular, so the forced request keeps it and records no change. Had it
    // restarted the interval, the next request would get busy back.
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, idle, true, Settings()));
    EXPECT_EQ(idler, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
}

TEST_F(VideoLoadBalancer, AnIntervalOfZeroEvaluatesEveryRequest)
{
    m_registry.Write({"LoadBalancer-ReLoadBalanceInterval=dword:0"});
    const FakeAdapter busy = CmFakeVideoAdapter::Nvidia(1);
    const FakeAdapter idle = CmFakeVideoAdapter::Nvidia(2);
    busy->SetLoad(96);
    CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), busy, idle});
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
}

TEST_F(VideoLoadBalancer, OnlyAnOverloadOrTheWrongDisplayAdapterTriggersAMove)
{
    m_registry.Write({"LoadBalancer-AllowJPEGOnHardware=dword:1"});
    // The requests are unforced and the interval is over, so the outcome depends on the reason
    // alone. At 91 the current adapter is fully loaded and is left only for the main display
    // adapter, and only if the settings favour rendering there and the codec is not JPEG. At 96 it
    // is overloaded and is left whatever the display says.
    const struct
    {
        const char* name;
        uint32_t currentLoad;
        bool favourRender;
        uint32_t codec;
        uint64_t currentMonitors;
        uint64_t otherMonitors;
        bool otherIsDefault;
        bool moves;
    } cases[] = {
        {"other drives the display", 91, true, 10, 0, 1, false, true},
        {"not decoded for display", 91, false, 10, 0, 1, false, false},
        {"JPEG is not moved for display", 91, true, 1, 0, 1, false, false},
        {"current drives the display", 91, true, 10, 2, 1, false, false},
        {"no monitors: the default adapter", 91, true, 10, 0, 0, true, true},
        {"no monitors and no default adapter", 91, true, 10, 0, 0, false, false},
        {"overloaded", 96, false, 10, 2, 0, false, true},
        {"overloaded JPEG", 96, false, 1, 2, 0, false, true},
    };
    for (const auto& c : cases)
    {
        const FakeAdapter current = CmFakeVideoAdapter::Nvidia(1);
        const FakeAdapter other = CmFakeVideoAdapter::Nvidia(2, c.otherIsDefault);
        current->SetLoad(c.currentLoad, c.currentLoad);
        current->SetMonitors(c.currentMonitors);
        other->SetMonitors(c.otherMonitors);
        CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), current, other});
        m_clock.AdvanceMilliseconds(2000);
        EXPECT_EQ(c.moves ? other : current,
                  balancer.ReconsiderAdapter(Info(c.codec), {}, current, false, Settings(1, c.favourRender)))
            << c.name;
    }
}

TEST_F(VideoLoadBalancer, TheProcessorIsPreferredOnlyToHardwareOfAWorseClass)
{
    m_registry.Write({"LoadBalancer-AllowOutputDebugString=dword:1"});
    const std::string unavailable = Reason + "Current adapter has become unavailable.";
    // Hardware of the same load class goes before the processor: in the first row the processor at
    // 10 still gives way to hardware at 20, the less loaded of 20 and 30. The processor wins when
    // its class is better: at 10 it is regular against 91 and 92, at 75 fully loaded against 96
    // and 97. At 85 it is overloaded too, and the stream stays where it is.
    const struct
    {
        const char* name;
        bool onSoftware;
        uint32_t currentLoad;
        uint32_t otherLoad;
        uint32_t softwareLoad;
        bool currentExcluded;
        bool softwareExcluded;
        int expected; // 0 software, 1 current hardware, 2 other hardware
        std::string line;
    } cases[] = {
        {"CPU to idle hardware", true, 20, 30, 10, false, false, 1, unavailable + Load(10, 10)},
        {"CPU stays before busier hardware", true, 91, 92, 10, false, false, 0, ""},
        {"hardware to an idle CPU", false, 91, 92, 10, false, false, 0,
         Reason + "Software adapter is below the regular load threshold and no suitable HW is that." + Load(91) + "\n"},
        {"CPU of the next class", false, 96, 97, 75, false, false, 0,
         Reason + "Software adapter is below the fully loaded threshold and no suitable HW is that." + Load(96) + "\n"},
        {"all overloaded: stays", false, 96, 97, 85, false, false, 1, ""},
        {"excluded adapter to the CPU", false, 10, 96, 10, true, false, 0,
         Reason + "Current adapter has become unavailable and software is the least loaded adapter.\n"},
        {"excluded adapter to other hardware", false, 10, 50, 60, true, false, 2, unavailable + Load(10)},
    };
    for (const auto& c : cases)
    {
        const FakeAdapter software = CmFakeVideoAdapter::Software(1);
        const FakeAdapter hardware = CmFakeVideoAdapter::Nvidia(2);
        const FakeAdapter other = CmFakeVideoAdapter::Nvidia(3);
        software->SetLoad(c.softwareLoad, c.softwareLoad);
        hardware->SetLoad(c.currentLoad);
        other->SetLoad(c.otherLoad);
        std::vector<LUID> excluded;
        if (c.currentExcluded)
            excluded.push_back(hardware->GetLuid());
        if (c.softwareExcluded)
            excluded.push_back(software->GetLuid());
        CmVideoLoadBalancer& balancer = Make({software, hardware, other});
        m_output.Clear();
        const FakeAdapter expected[] = {software, hardware, other};
        EXPECT_EQ(expected[c.expected],
                  balancer.ReconsiderAdapter(Info(10), excluded, c.onSoftware ? software : hardware, true, Settings()))
            << c.name;
        EXPECT_EQ(c.line, m_output.GetText()) << c.name;
    }
}

TEST_F(VideoLoadBalancer, ReturningTheProcessorAsTheLastResortLeavesTheIntervalAlone)
{
    const FakeAdapter software = CmFakeVideoAdapter::Software(1);
    const FakeAdapter busy = CmFakeVideoAdapter::Nvidia(2);
    const FakeAdapter idle = CmFakeVideoAdapter::Nvidia(3);
    software->SetLoad(90);
    busy->SetLoad(96);
    CmVideoLoadBalancer& balancer = Make({software, busy, idle});
    // The interval is over from here on. The second request comes at the same instant, so it can
    // move only if the first one left the time of the last change alone.
    m_clock.AdvanceMilliseconds(2000);
    // With each adapter excluded, the processor included, no class holds a candidate; the
    // processor is returned all the same.
    EXPECT_EQ(software, balancer.ReconsiderAdapter(Info(10), {busy->GetLuid(), idle->GetLuid(), software->GetLuid()},
                                                   busy, true, Settings()));
    EXPECT_EQ(idle, balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()));
}

TEST_F(VideoLoadBalancer, DisplayDefaultAndSoftwareAdaptersAreTheFirstOfTheirKind)
{
    const FakeAdapter software = CmFakeVideoAdapter::Software(1);
    const FakeAdapter secondSoftware = CmFakeVideoAdapter::Software(2);
    const FakeAdapter a = CmFakeVideoAdapter::Nvidia(3);
    const FakeAdapter b = CmFakeVideoAdapter::Nvidia(4, true);
    const FakeAdapter c = CmFakeVideoAdapter::Nvidia(5, true);
    // Two software and two default adapters in mixed order, so that the first listed is told from
    // the last. No monitors are set yet, hence the main display adapter is the default one, b.
    CmVideoLoadBalancer& balancer = Make({a, software, b, secondSoftware, c});
    EXPECT_EQ(software, balancer.GetSoftwareAdapter());
    EXPECT_EQ(b, balancer.GetDefaultAdapter());
    EXPECT_EQ(b, balancer.GetMainDisplayAdapter());
    // Two monitors each for a and c: the tie goes to a, listed earlier, and a driven monitor
    // outweighs being the default adapter, since b has none.
    c->SetMonitors(2);
    a->SetMonitors(2);
    EXPECT_EQ(a, balancer.GetMainDisplayAdapter());
    b->SetMonitors(3);
    EXPECT_EQ(b, balancer.GetMainDisplayAdapter());
}

TEST_F(VideoLoadBalancer, MissingAdaptersAreErrorsOfTheSystem)
{
    const FakeAdapter nvidia = CmFakeVideoAdapter::Nvidia(1);
    CmVideoLoadBalancer& balancer = Make({nvidia});
    // The usable Nvidia adapter does not help: the search for a running stream fails without a
    // software adapter.
    EXPECT_EQ("No software adapter found | 0 | NmMediaProcessing::CmVideoLoadBalancer::FindBestAdapter",
              IntegrityFailure([&] { balancer.ReconsiderAdapter(Info(10), {}, nvidia, true, Settings()); }));
    EXPECT_EQ(nullptr, balancer.AssignAdapter(Info(10), 7, true, false));
    EXPECT_EQ(nullptr, balancer.AssignAdapter(Info(10), 7, true, false));
    EXPECT_EQ(nullptr, balancer.AssignAdapter(Info(4), 1, true, false));
    // A software-only codec is settled before the search for the best adapter, so the missing
    // software adapter gives null here, not the error above.
    EXPECT_EQ(nullptr, balancer.ReconsiderAdapter(Info(4), {}, nvidia, true, Settings()));
    EXPECT_EQ(nullptr, Make({}).AssignAdapter(Info(10), 1, true, false));

    // This replaces the first balancer, so `balancer` must not be used any more, and m_manager now
    // points to the new manager.
    CmVideoLoadBalancer& listed = Make({CmFakeVideoAdapter::Software(2), nvidia});
    EXPECT_EQ("A stream without an adapter must be assigned one! | 2 | "
              "NmMediaProcessing::CmVideoLoadBalancer::ReconsiderAdapter",
              IntegrityFailure([&] { listed.ReconsiderAdapter(Info(10), {}, nullptr, true, Settings()); }));
    m_manager->SetAdapters({CmFakeVideoAdapter::Software(2), nullptr});
    EXPECT_EQ("nullptr adapter's are not considered valid! | 2 | "
              "NmMediaProcessing::CmVideoLoadBalancer::AdapterAndUtilization::AdapterAndUtilization",
              IntegrityFailure([&] { listed.ReconsiderAdapter(Info(10), {}, nvidia, true, Settings()); }));
    EXPECT_EQ(
        "A valid adapter manager must be received! | 2 | NmMediaProcessing::CmVideoLoadBalancer::CmVideoLoadBalancer",
        IntegrityFailure([] { CmVideoLoadBalancer balancer(nullptr); }));
}

TEST_F(VideoLoadBalancer, TheManagerGoesWithTheBalancer)
{
    // Shared with the fake manager, so the flag can still be read once the manager is gone.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto balancer = std::make_unique<CmVideoLoadBalancer>(
        std::make_unique<CmFakeVideoAdapterManager>(std::vector<std::shared_ptr<ImVideoAdapter>>{}, destroyed));
    EXPECT_FALSE(*destroyed);
    balancer.reset();
    EXPECT_TRUE(*destroyed);
}

TEST(VideoLoadBalancerText, LoadClassNames)
{
    EXPECT_EQ("regular load", CmVideoLoadBalancer::LoadClassToString(0));
    EXPECT_EQ("fully loaded", CmVideoLoadBalancer::LoadClassToString(1));
    EXPECT_EQ("overloaded", CmVideoLoadBalancer::LoadClassToString(2));
    // The classes are numbered 0 to 2, so 3 is the first number without a name.
    EXPECT_EQ("<UNKNOWN>", CmVideoLoadBalancer::LoadClassToString(3));
}
