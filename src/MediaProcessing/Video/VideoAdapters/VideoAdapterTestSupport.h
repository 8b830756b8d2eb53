#pragma once

#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace NmMediaProcessing::NmVideoAdapterTest
{
// Runs `call` and checks that it throws the integrity error with `code` and `message`.
inline void ExpectIntegrityError(const std::function<void()>& call, int32_t code, const std::string& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no error for: " << message;
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(code, e.GetErrorCode());
        EXPECT_EQ(message, e.GetMessage());
    }
}

} // namespace NmMediaProcessing::NmVideoAdapterTest
