/*
 * Runs each XML output function, or a short sequence of them, against a buffer writer and compares
 * the whole text, so stray white space would fail as well.
 */
#include "Database/BankDocuments/XmlOutput.h"

#include "Database/BankDocuments/BufferStreamWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using NmDatabase::CmBufferStreamWriter;
namespace XML = NmDatabase::XML;

TEST(XmlOutput, PiecesComeOutExactly)
{
    using write_t = std::function<void(NmDatabase::ImCacheStreamWriter&)>;
    // The explicit `std::string` and `uint64_t` arguments choose the overload under test. The five
    // byte value with a zero in third place must end as `ab`, the two bytes of a UTF-8 letter pass
    // through unescaped, and the largest 64-bit number must keep all its digits.
    const std::pair<write_t, std::string> cases[] = {
        {[](auto& w) { XML::WriteDeclaration(w, false); }, ""},
        {[](auto& w) { XML::WriteDeclaration(w, true); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"},
        {[](auto& w) { XML::WriteAttribute(w, "key", std::string("a\"&'<>\xC3\xA4")); },
         " key=\"a&quot;&amp;&apos;&lt;&gt;\xC3\xA4\""},
        {[](auto& w) { XML::WriteAttribute(w, std::string("k"), std::string("ab\0cd", 5)); }, " k=\"ab\""},
        {[](auto& w) { XML::WriteAttribute(w, std::string("n"), uint64_t{0}); }, " n=\"0\""},
        {[](auto& w) { XML::WriteAttribute(w, std::string("n"), uint64_t{18446744073709551615ull}); },
         " n=\"18446744073709551615\""},
        {[](auto& w) { XML::WriteElement(w, "name", "a&b"); }, "<name>a&amp;b</name>"},
        {[](auto& w)
         {
             // An open start tag takes attributes until it is closed.
             XML::OpenStartTag(w, "bank", false);
             XML::WriteAttribute(w, "version", std::string("1.3"));
             XML::CloseStartTag(w);
             XML::WriteEndTag(w, "bank");
         },
         "<bank version=\"1.3\"></bank>"},
        {[](auto& w)
         {
             XML::OpenStartTag(w, "entry", false);
             XML::WriteAttribute(w, "key", std::string("k"));
             XML::CloseEmptyElement(w);
         },
         "<entry key=\"k\"/>"},
        {[](auto& w) { XML::OpenStartTag(w, "table", true); }, "<table>"},
    };
    for (const auto& [write, expected] : cases)
    {
        // A fresh writer per case keeps earlier output out of the comparison.
        CmBufferStreamWriter writer(CmBufferStreamWriter::DocumentReserve);
        write(writer);
        EXPECT_EQ(expected, writer.GetString());
    }
}
