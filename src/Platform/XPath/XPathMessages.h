#pragma once

#include <libxml/xpath.h>

#include <string>

// The engine's report of a failed expression in the system's words: what went wrong, where the
// engine stopped, and what an unclosed bracket or parenthesis was waiting for.
namespace NmPlatform
{
struct SmEngineFault
{
    int m_code = -1;      // the engine's error number (xmlXPathError); -1 when none was reported
    int m_offset = -1;    // where in the expression the engine stopped; -1 when unknown
    std::string m_detail; // further lines the engine wrote about it
};

std::string DescribeFault(const std::string& expression, const SmEngineFault& fault);

// "number", "string", ... for an expression's value that is not a node set.
std::string DescribeValueType(xmlXPathObjectType type);
} // namespace NmPlatform
