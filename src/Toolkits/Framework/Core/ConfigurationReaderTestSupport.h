#pragma once

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// What the tests of the configuration readers share: documents from text, and the expectation
// that a read fails with an invalid-argument error of a given number, argument and detail.
namespace NmToolkitTest
{
inline std::shared_ptr<NmXerces::CmXmlDocumentWrapper> Document(const std::string& xml)
{
    return NmXerces::CmXmlWrapper().LoadXml(xml);
}

// The error's detail must contain `detail` (a description also names where it was raised).
inline void ExpectInvalidArgument(const std::function<void()>& read, int32_t number, const std::string& message,
                                  const std::string& detail)
{
    try
    {
        read();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmToolkit::ImInvalidArgumentError& error)
    {
        EXPECT_EQ(number, error.GetErrorCode());
        EXPECT_EQ(message, error.GetMessage());
        EXPECT_NE(std::string::npos, error.GetDetail().find(detail)) << error.GetDetail();
    }
}
} // namespace NmToolkitTest
