#pragma once

#include <cstddef>
#include <string>

// Large documents for XPath tests and benchmarks (header-only: benchmarks link no test library).
namespace NmXercesTest
{
// About `bytes` of groups of ten items under the root, each item with an attribute k counting
// 0 to 9 and a short text: many small nodes.
inline std::string ItemsDocument(size_t bytes)
{
    std::string xml = "<r>";
    xml.reserve(bytes + 256);
    while (xml.size() < bytes)
    {
        xml += "<group>";
        for (int item = 0; item < 10; ++item)
            xml += "<item k='" + std::to_string(item) + "'>v</item>";
        xml += "</group>";
    }
    return xml + "</r>";
}

// About `bytes` of records with long texts (not all of them ASCII), comments, CDATA sections,
// processing instructions and namespaced entries: fewer nodes, more text per node.
inline std::string RecordsDocument(size_t bytes)
{
    std::string body;
    for (int word = 0; body.size() < 2000; ++word)
        body += (word % 7 == 0 ? "caf\xC3\xA9 " : "lorem ") + std::to_string(word) + " ";
    std::string xml = "<archive xmlns:e='urn:e'>";
    xml.reserve(bytes + 4096);
    for (int record = 0; xml.size() < bytes; ++record)
    {
        const std::string id = std::to_string(record);
        xml += "<record id='" + id + "' kind='" + (record % 3 == 0 ? "camera" : "door") + "'>";
        xml += "<title>Stra\xC3\x9F"
               "e " +
               id + "</title>";
        if (record % 10 == 0)
            xml += "<!--checked " + id + "-->";
        if (record % 25 == 0)
            xml += "<?mark " + id + "?><![CDATA[<raw " + id + ">]]>";
        xml += "<body>" + body + (record % 500 == 7 ? "needle " : "") + id + "</body>";
        if (record % 4 == 0)
            xml += "<e:entry e:n='" + id + "'>" + id + "</e:entry>";
        xml += "</record>";
    }
    return xml + "</archive>";
}
} // namespace NmXercesTest
