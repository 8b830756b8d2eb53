#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NmTestSupport
{
// One request as an image server received it: the block up to and with its empty line, and
// what the XML parser found in it.
struct SmImageServerRequest
{
    std::string bytes;
    // A well-formed "methodcall" document.
    bool parsed = false;
    std::string method;
    // The "requestid" text as a number; -1 when missing or no number.
    int64_t id = -1;
    // The children of "methodcall" in order: name and text (the serialised content of an
    // element with element children).
    std::vector<std::pair<std::string, std::string>> elements;

    // The text of the first child of that name; empty when there is none.
    std::string Element(const std::string& name) const;
    bool Has(const std::string& name) const;

    // Parses one block with Xerces-C, which StartParser has started.
    static SmImageServerRequest Parse(std::string bytes);
    // Starts Xerces-C for Parse; call on one thread before any other thread parses.
    static void StartParser();
};
} // namespace NmTestSupport
