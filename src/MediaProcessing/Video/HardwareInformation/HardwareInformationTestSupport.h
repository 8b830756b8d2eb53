#pragma once

#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/SystemError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

// Checks of the errors the Direct3D register and surfaces throw: their exact class, message, the
// method named by their location and, for integrity and system errors, their code.
namespace NmHardwareInformation::NmTest
{
template <class E>
void ExpectError(const std::function<void()>& action, const std::string& message, const std::string& method,
                 int32_t code = -1)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmError::CmError& error)
    {
        ASSERT_TRUE(typeid(error) == typeid(E))
            << "another error class " << typeid(error).name() << ": " << error.GetDescription();
        const E& e = dynamic_cast<const E&>(error);
        EXPECT_EQ(0u, e.GetLocation().rfind(method + " (line ", 0)) << e.GetLocation();
        if constexpr (std::is_same_v<E, NmError::CmSystemError>)
        {
            // The message goes on with the system's text for the error code.
            EXPECT_EQ(0u, e.GetMessage().rfind(message + " : ", 0)) << e.GetMessage();
            EXPECT_EQ(code, e.GetErrorCode()) << message;
        }
        else
        {
            EXPECT_EQ(message, e.GetMessage());
        }
        if constexpr (std::is_base_of_v<NmError::CmIntegrityErrorCode, E>)
        {
            EXPECT_EQ(code, e.GetErrorCode()) << message;
        }
    }
}
} // namespace NmHardwareInformation::NmTest
