/*
 * Runs success and failure codes through throw_if_fail and compares both outputs, the exception's
 * message and the captured debugger text.
 */
#include "MediaProcessing/Common/ThrowIfFail.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Direct3D11/Dxgi.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(ThrowIfFail, SuccessCodesPass)
{
    NmPlatform::CmDebugOutputCapture capture;
    EXPECT_NO_THROW(throw_if_fail(S_OK));
    // S_FALSE is a success code other than zero, so a plain comparison with S_OK would fail here.
    EXPECT_NO_THROW(throw_if_fail(S_FALSE));
    EXPECT_EQ("", capture.GetText());
}

TEST(ThrowIfFail, FailuresThrowAndWriteTheSystemsText)
{
    // The codes around the dispatch range test its edges: 0x80040205 is number 5, while 0x80040200
    // itself and 0x80050000 fall outside.
    const struct
    {
        HRESULT result;
        const char* text;
    } cases[] = {
        {E_INVALIDARG, "The parameter is incorrect."},
        {E_FAIL, "Unspecified error"},
        {DXGI_ERROR_DEVICE_REMOVED,
         "The GPU device instance has been suspended. Use GetDeviceRemovedReason to determine the appropriate action."},
        {MakeHresult(0x80040205), "IDispatch error #5"},
        {MakeHresult(0x8004FFFF), "IDispatch error #65023"},
        {MakeHresult(0x80040200), "Unknown error 0x80040200"},
        {MakeHresult(0x80050000), "Unknown error 0x80050000"},
        {MakeHresult(0x8876086C), "Unknown error 0x8876086C"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        NmPlatform::CmDebugOutputCapture capture;
        const std::string expected = std::string("DirectX11 command failed. COM error = ") + c.text;
        try
        {
            throw_if_fail(c.result);
            // Records the failure without leaving the loop, so the remaining codes are still
            // checked.
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(expected, error.GetMessage());
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(0u, error.GetLocation().rfind("NmMediaProcessing::throw_if_fail (line ", 0));
        }
        EXPECT_EQ(expected, capture.GetText());
    }
}
