/*
 * Checks the context checker and the manager against the CUDA context stack of the calling thread.
 * Each test puts known contexts on the stack, runs a scope or a direct bind and unbind, and then
 * compares the current context or pops the stack to see what is left. Driver failures are injected
 * through CmCudaFaults. The tests empty the stack again before they end, since a context left
 * behind would change what a later checker on that thread does.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmHardwareInformation::NmTest::ExpectError;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;

namespace
{
class NvidiaContextChecker : public CmNvidiaTest
{
};

// Pops `count` contexts and returns them, innermost first.
std::vector<CUcontext> Pop(size_t count)
{
    // The order of popping is the order of the result: a stack with b pushed over a gives {b, a}.
    // A count of 0 gives an empty vector and makes no driver call.
    std::vector<CUcontext> popped;
    for (size_t i = 0; i < count; ++i)
    {
        CUcontext context = nullptr;
        EXPECT_EQ(CUDA_SUCCESS, cuCtxPopCurrent_v2(&context));
        popped.push_back(context);
    }
    return popped;
}
} // namespace

TEST_F(NvidiaContextChecker, BindsTheDeviceForTheScopeOnEveryThread)
{
    const CUcontext a = Context(0), b = Context(1);
    struct SmCase
    {
        const char* name;
        std::vector<CUcontext> before; // pushed before the checker, outermost first
        std::string deviceId;
        CUcontext inside;
        // Empty in the cases that do nothing inside. In the last case it pushes b over the
        // checker's a; the unbind then finds b current, not a, and pops nothing, which leaves {b,
        // a}.
        std::function<void()> work;   // done inside the scope
        std::vector<CUcontext> after; // the stack after the scope, innermost first
    } cases[] = {
        {"no context: pushed and popped", {}, BusId(0), a, {}, {}},
        {"another GPU's context: this device's for the scope", {b}, BusId(0), a, {}, {b}},
        {"the device's own context: left as it is", {a}, BusId(0), a, {}, {a}},
        {"no device id: nothing", {b}, "", b, {}, {b}},
        {"a context changed inside the scope is left alone", {}, BusId(0), a, [b] { cuCtxPushCurrent_v2(b); }, {b, a}},
    };
    // Several threads at once: each has a stack of its own, and binds of different threads
    // serialise on the checker's locks.
    std::vector<std::thread> threads;
    // Four copies of five cases make 20 threads with 20 rounds each. The threads hold references
    // into `cases`, so they have to be joined before the array goes.
    for (int copy = 0; copy < 4; ++copy)
        for (const SmCase& c : cases)
            threads.emplace_back(
                [&c]
                {
                    for (int round = 0; round < 20; ++round)
                    {
                        // The last one pushed is the current one when the checker is built.
                        for (CUcontext context : c.before)
                            cuCtxPushCurrent_v2(context);
                        {
                            CmNvidiaContextChecker checker(c.deviceId);
                            EXPECT_EQ(c.inside, Current()) << c.name;
                            if (c.work)
                                c.work();
                        }
                        EXPECT_EQ(c.after, Pop(c.after.size())) << c.name;
                        // An empty stack here shows that the checker left nothing extra below, and
                        // lets the next round start from the same state.
                        EXPECT_EQ(nullptr, Current()) << c.name;
                    }
                });
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(NvidiaContextChecker, FailuresToReadOrBindTheContextAreThrown)
{
    const std::string checker = "NmMediaProcessing::CmNvidiaContextChecker::CmNvidiaContextChecker";
    const std::string bind = "NmMediaProcessing::CmNvidiaContextManager::BindThreadToContextOfSpecificDevice";
    // No context is current on this thread, so the checker goes on to the bind, which is where the
    // unknown device is refused.
    ExpectError<NmError::CmIntegrityError>(
        [] { CmNvidiaContextChecker unknown("00000000:09:00.0"); },
        "Device ID: 00000000:09:00.0 - Error binding thread to context of device! The specified device could not be "
        "found.",
        bind, 2);
    // The device is known here, so the lookup succeeds and the error comes from the push itself.
    CmCudaFaults::Inject(EmCudaCall::CuCtxPushCurrent, CUDA_ERROR_UNKNOWN);
    ExpectError<NmError::CmIntegrityError>(
        [] { CmNvidiaContextChecker failing(BusId(0)); },
        "Error: 999 unknown error CUDA - Error binding thread to context of device! ", bind, 2);
    CmCudaFaults::Inject(EmCudaCall::CuCtxGetCurrent, CUDA_ERROR_INVALID_CONTEXT);
    try
    {
        // Reading the current context comes before any bind, so this failure is a CmSystemError
        // and not the manager's integrity error.
        CmNvidiaContextChecker failing(BusId(0));
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmSystemError& error)
    {
        // rfind with position 0 matches at the start only, which leaves the line number in the
        // location free to change.
        EXPECT_EQ(0u, error.GetLocation().rfind(checker + " (line ", 0)) << error.GetLocation();
        EXPECT_EQ(0u, error.GetMessage().rfind("Error: 201 invalid device context Error could not get current context "
                                               "to bind to current thread",
                                               0))
            << error.GetMessage();
    }

    // A thread bound elsewhere is left alone by an unknown device, as is any thread by no device.
    ASSERT_EQ(CUDA_SUCCESS, cuCtxPushCurrent_v2(Context(1)));
    // With a context current and no context found for the device, the constructor returns without
    // a push, so the manager's error for unknown devices does not arise.
    EXPECT_NO_THROW(CmNvidiaContextChecker unknown("00000000:09:00.0"));
    // The fault waits for the next cuCtxGetCurrent. The checker without a device id must not use
    // it up, so the direct call below still receives it.
    CmCudaFaults::Inject(EmCudaCall::CuCtxGetCurrent, CUDA_ERROR_INVALID_CONTEXT);
    EXPECT_NO_THROW(CmNvidiaContextChecker none(""));
    CUcontext current = nullptr;
    EXPECT_EQ(CUDA_ERROR_INVALID_CONTEXT, cuCtxGetCurrent(&current)) << "no device id makes no call";
    EXPECT_EQ(std::vector<CUcontext>{Context(1)}, Pop(1));
}

TEST_F(NvidiaContextChecker, TheManagerUnbindsOnlyTheDevicesOwnContext)
{
    CmNvidiaContextManager& manager = *CmNvidiaContextManager::Instance();
    EXPECT_EQ(&manager, CmNvidiaContextManager::Instance());
    manager.UnbindThreadFromContextOfSpecificDevice(BusId(0)); // nothing current: nothing
    manager.BindThreadToContextOfSpecificDevice(BusId(0));
    manager.BindThreadToContextOfSpecificDevice(BusId(1));
    // Context 1 now lies over context 0. Device 0 has a context on the stack, but not on top, so
    // this call must not pop.
    manager.UnbindThreadFromContextOfSpecificDevice(BusId(0));
    manager.UnbindThreadFromContextOfSpecificDevice("00000000:09:00.0");
    EXPECT_EQ(Context(1), Current()) << "another device's context stays";
    manager.UnbindThreadFromContextOfSpecificDevice(BusId(1));
    EXPECT_EQ(Context(0), Current());
    // Takes off the last context, so the thread ends with the empty stack it began with.
    manager.UnbindThreadFromContextOfSpecificDevice(BusId(0));
}
