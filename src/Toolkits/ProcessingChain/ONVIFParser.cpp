/*
 * Walks a metadata document with a SAX reader and collects its properties. Parse resets the state
 * and runs the reader, which calls back into OnStartElement, OnCharacters and OnEndElement. The
 * start and end handlers move m_state along the expected nesting, and m_skipDepth covers whatever
 * lies off that path. A property's type and name are taken at its start tag, its text is gathered
 * in between, and AddProperty converts the three at the end tag. All of this state sits in
 * members, so calls must not overlap.
 */
#include "Toolkits/ProcessingChain/ONVIFParser.h"

#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"
#include "Primitives/Xerces/SaxReader.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace NmToolkit
{
namespace
{
// The walk's positions.
enum : uint32_t
{
    Outside = 0,
    InStream = 1,
    InAnalytics = 2,
    InFrame = 3,
    InFrameExtension = 4,
    InFrameProperties = 5,
    InFrameProperty = 6,
    InObject = 7,
    InObjectExtension = 8,
    InObjectProperties = 9,
    InObjectProperty = 10,
};

// Drops the namespace prefix: "tt:Object" gives "Object", and a name without a colon comes back
// whole.
std::string LocalName(const std::string& name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool Is(const std::string& name, const char* expected)
{
    const std::string local = LocalName(name);
    size_t i = 0;
    for (; i < local.size() && expected[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(local[i])) != std::tolower(static_cast<unsigned char>(expected[i])))
            return false;
    // Equal only if both names end together, so "Frame" does not match "Frames".
    return i == local.size() && expected[i] == '\0';
}

// The first match in the map's key order wins. No value means the attribute is missing, which
// differs from one that is present but empty.
std::optional<std::string> Attribute(const std::map<std::string, std::string>& attributes, const char* name)
{
    for (const auto& [key, value] : attributes)
        if (Is(key, name))
            return value;
    return std::nullopt;
}

// Exactly one integer, white space around it allowed.
std::optional<int64_t> WholeNumber(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    int64_t value = 0;
    // The end must meet the end of the trimmed text: " 42 " gives 42, while "42a", "4 2" and a
    // number beyond 64 bits give none. A leading plus sign is not accepted either.
    const auto [end, error] = std::from_chars(text.data() + first, text.data() + last, value);
    if (first == last || error != std::errc() || end != text.data() + last)
        return std::nullopt;
    return value;
}

// A decimal number as strtod reads it (leading blanks, trailing characters ignored); none for
// text that is no number or lies outside a double's range.
std::optional<double> DecimalNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // reject a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}
} // namespace

std::shared_ptr<CmExtendedPropertySet> CmONVIFParser::Parse(const uint8_t* data, uint64_t size)
{
    // The previous document may have broken off inside an element, so position, skip depth and
    // gathered text all start afresh.
    m_state = Outside;
    m_skipDepth = 0;
    m_objectCount = 0;
    m_objectId.clear();
    m_propertyType.clear();
    m_propertyName.clear();
    m_propertyText.clear();
    m_result = std::make_shared<CmExtendedPropertySet>();
    try
    {
        if (data != nullptr && size != 0)
            NmXerces::ReadFileOrString(NmFile::CmFile(std::string()),
                                       std::string(reinterpret_cast<const char*>(data), size), this);
    }
    catch (const NmError::CmError&)
    {
        // A malformed or refused document keeps what was read before the fault.
    }
    // Set after the try block, so the count is there for empty input and for a document that broke
    // off as well.
    m_result->SetProperty("NumberOfObjects", new CmInt32Property(static_cast<int32_t>(m_objectCount)));
    // Moves the set out, so the parser keeps no share in what the caller receives.
    return std::move(m_result);
}

void CmONVIFParser::OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    // Inside a skipped element only the depth is kept: an unexpected element with one child takes
    // it to 1, 2, 1 and 0, and at 0 the walk goes on from the unchanged m_state.
    if (m_skipDepth > 0)
    {
        ++m_skipDepth;
        return;
    }
    const auto enter = [&](const char* expected, uint32_t next)
    {
        if (!Is(name, expected))
            return false;
        m_state = next;
        return true;
    };
    bool followed = false;
    switch (m_state)
    {
    case Outside: followed = enter("MetadataStream", InStream); break;
    case InStream: followed = enter("VideoAnalytics", InAnalytics); break;
    case InAnalytics: followed = enter("Frame", InFrame); break;
    case InFrameExtension: followed = enter("Properties", InFrameProperties); break;
    case InObject: followed = enter("Extension", InObjectExtension); break;
    case InObjectExtension: followed = enter("Properties", InObjectProperties); break;
    case InFrame:
        if (enter("Object", InObject))
        {
            followed = true;
            if (const auto id = Attribute(attributes, "ObjectId"))
            {
                m_objectId = *id;
                ++m_objectCount;
                // The count has already gone up, so the first object with an id is stored as
                // "ObjectId[0]".
                m_result->SetProperty("ObjectId[" + std::to_string(m_objectCount - 1) + "]",
                                      new CmStringProperty(m_objectId));
            }
        }
        else
            followed = enter("Extension", InFrameExtension);
        break;
    case InFrameProperties:
    case InObjectProperties:
        if (enter("Property", m_state == InFrameProperties ? InFrameProperty : InObjectProperty))
        {
            followed = true;
            // A missing type is later treated as a string; a missing name makes AddProperty drop
            // the property.
            m_propertyType = Attribute(attributes, "Type").value_or("");
            m_propertyName = Attribute(attributes, "Name").value_or("");
        }
        break;
    case InFrameProperty:
    case InObjectProperty: return; // inside a property: neither followed nor counted
    default: break;
    }
    if (!followed)
        ++m_skipDepth;
}

void CmONVIFParser::OnCharacters(const std::string& text)
{
    // The reader may deliver one text in several pieces, so they are appended: "Tr" and "ue"
    // become "True".
    if (m_skipDepth == 0 && (m_state == InFrameProperty || m_state == InObjectProperty))
        m_propertyText += text;
}

void CmONVIFParser::OnEndElement(const std::string& name)
{
    if (m_skipDepth > 0)
    {
        --m_skipDepth;
        return;
    }
    const auto leave = [&](const char* expected, uint32_t next)
    {
        if (Is(name, expected))
            m_state = next;
    };
    switch (m_state)
    {
    case InStream: leave("MetadataStream", Outside); break;
    case InAnalytics: leave("VideoAnalytics", InStream); break;
    case InFrame: leave("Frame", InAnalytics); break;
    case InFrameExtension: leave("Extension", InFrame); break;
    case InFrameProperties: leave("Properties", InFrameExtension); break;
    case InObject:
        if (Is(name, "Object"))
        {
            m_state = InFrame;
            m_objectId.clear();
        }
        break;
    case InObjectExtension: leave("Extension", InObject); break;
    case InObjectProperties: leave("Properties", InObjectExtension); break;
    case InFrameProperty:
    case InObjectProperty:
        // Has to run before the state moves on, because AddProperty reads m_state to decide on the
        // index, and before the three strings are cleared.
        AddProperty();
        if (Is(name, "Property"))
            m_state = m_state == InFrameProperty ? InFrameProperties : InObjectProperties;
        m_propertyType.clear();
        m_propertyName.clear();
        m_propertyText.clear();
        break;
    default: break;
    }
}

void CmONVIFParser::AddProperty()
{
    if (m_propertyName.empty())
        return;
    std::string key = m_propertyName;
    // The index is that of the object counted last: with two counted so far, "Speed" becomes
    // "Speed[1]".
    if (m_state == InObjectProperty)
        key.append("[").append(std::to_string(static_cast<int64_t>(m_objectCount) - 1)).append("]");
    // Type names compare exactly, with case, unlike element names. A type not listed below adds
    // nothing.
    const std::string& type = m_propertyType;
    if (type == "Bool")
        m_result->SetProperty(key, new CmBooleanProperty(m_propertyText == "True"));
    else if (type == "Int32" || type == "Int64" || type == "UTCTime")
    {
        const std::optional<int64_t> value = WholeNumber(m_propertyText);
        // Text that is no whole number leaves the property out instead of storing a zero.
        if (!value)
            return;
        // Keeps the low 32 bits of a larger number: 4294967295 is stored as -1.
        if (type == "Int32")
            m_result->SetProperty(key, new CmInt32Property(static_cast<int32_t>(static_cast<uint32_t>(*value))));
        else if (type == "Int64")
            m_result->SetProperty(key, new CmInt64Property(*value));
        else
            m_result->SetProperty(key, new CmUTCTimeProperty(*value));
    }
    else if (type == "Double")
    {
        // A camera's bad number costs its property, not the stream.
        if (const std::optional<double> value = DecimalNumber(m_propertyText))
            m_result->SetProperty(key, new CmDoubleProperty(*value));
    }
    else if (type == "String" || type.empty())
        m_result->SetProperty(key, new CmStringProperty(m_propertyText));
    else if (type == "ByteArray")
    {
        const std::string bytes = NmCommon::CmBase64().Decode(m_propertyText);
        m_result->SetProperty(key, new CmByteArrayProperty(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }
}
} // namespace NmToolkit
