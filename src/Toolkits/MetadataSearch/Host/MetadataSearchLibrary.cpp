/*
 * Implements the function table through which a plug-in reads XML values, converts Base64 and
 * handles RFC 3339 times. Each function runs its work inside Guarded, which turns an exception
 * into the answer 0, and texts are placed in the allocator that the context pointer leads to. Out
 * parameters are written as the last step, so a failed call leaves them as they were. ParseRFC3339
 * differs in that its result is a plain number, so it needs no context.
 */
#include "Toolkits/MetadataSearch/Host/MetadataSearchLibrary.h"

#include "Primitives/Common/Base64.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/PluginGuard.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
// The context is the address of m_allocator that the constructor puts into the table; the cast
// relies on the plug-in passing it back unchanged.
CmBucketAllocator& Bucket(void* context)
{
    return *static_cast<CmBucketAllocator*>(context);
}

// XML arguments are read up to their first zero byte; their length is not used.
std::shared_ptr<NmXerces::CmXmlDocumentWrapper> Load(const kvxrBuffer_t* xml)
{
    // Thrown rather than returned, so that callers need no null check; their Guarded wrapper
    // answers 0.
    if (xml == nullptr || xml->data == nullptr)
        throw std::invalid_argument("no XML text");
    // The text is parsed anew on each call, so reading several values through GetXmlValues costs
    // one parse instead of one per value.
    return NmXerces::CmXmlWrapper().LoadXml(std::string(xml->data));
}

std::string NodeText(const NmXerces::CmXmlNodeWrapper& node)
{
    std::string text;
    node.GetValue(text);
    return text;
}

// The text of the first node `xpath` selects from `from`, else the default; false when there
// is neither.
template <class Context>
bool ValueOrDefault(Context& from, const char* xpath, const char* defaultValue, std::string& value)
{
    if (xpath == nullptr)
        return false;
    if (const auto node = from.SelectSingleNode(xpath))
    {
        // A node that is found but empty gives an empty text; the default stands in just for a
        // missing node.
        value = NodeText(*node);
        return true;
    }
    if (defaultValue == nullptr)
        return false;
    value = defaultValue;
    return true;
}

const char* DefaultAt(const char* const* defaults, size_t index)
{
    // The array has no end mark of its own, so it needs an entry, null or not, for each path
    // before the path list's closing null.
    return defaults == nullptr ? nullptr : defaults[index];
}

kvxrBool_t GetXmlValue(void* context, const kvxrBuffer_t* xml, const char* xpath, const char* defaultValue,
                       kvxrBuffer_t* value)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   std::string text;
                                   const auto document = Load(xml);
                                   if (value == nullptr || !ValueOrDefault(*document, xpath, defaultValue, text))
                                       return false;
                                   Bucket(context).AllocateBuffer(text, *value);
                                   return true;
                               });
}

kvxrBool_t GetXmlValues(void* context, const kvxrBuffer_t* xml, const char* const* xpaths,
                        const char* const* defaultValues, kvxrBufferArray_t* values)
{
    return Guarded<kvxrBool_t>(
        0,
        [&]
        {
            const auto document = Load(xml);
            if (xpaths == nullptr || values == nullptr)
                return false;
            std::vector<std::string> texts;
            // A single path with neither node nor default fails the whole call; the texts gathered
            // so far are dropped before the bucket is touched.
            for (size_t i = 0; xpaths[i] != nullptr; ++i)
                if (!ValueOrDefault(*document, xpaths[i], DefaultAt(defaultValues, i), texts.emplace_back()))
                    return false;
            Bucket(context).AllocateBufferArray(texts, *values);
            return true;
        });
}

kvxrBool_t GetXmlTable(void* context, const kvxrBuffer_t* xml, const char* rowXpath, const char* const* columnXpaths,
                       const char* const* defaultValues, kvxrBufferArray_t* cells)
{
    return Guarded<kvxrBool_t>(
        0,
        [&]
        {
            const auto document = Load(xml);
            if (rowXpath == nullptr || columnXpaths == nullptr || cells == nullptr)
                return false;
            std::vector<std::string> texts;
            for (const auto& row : document->SelectNodes(rowXpath))
            {
                // Cells lie row by row, the row's own text first: with two columns each row takes
                // three cells, and the second row starts at index 3.
                texts.push_back(NodeText(*row));
                for (size_t i = 0; columnXpaths[i] != nullptr; ++i)
                    if (!ValueOrDefault(*row, columnXpaths[i], DefaultAt(defaultValues, i), texts.emplace_back()))
                        return false;
            }
            // No matching row is still a success, with a count of zero.
            Bucket(context).AllocateBufferArray(texts, *cells);
            return true;
        });
}

kvxrBool_t EncodeBase64(void* context, const kvxrBuffer_t* bytes, kvxrBuffer_t* text)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (bytes == nullptr || text == nullptr)
                                       return false;
                                   Bucket(context).AllocateBuffer(NmCommon::CmBase64().Encode(TextOf(*bytes)), *text);
                                   return true;
                               });
}

kvxrBool_t DecodeBase64(void* context, const kvxrBuffer_t* text, kvxrBuffer_t* bytes)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (text == nullptr || bytes == nullptr)
                                       return false;
                                   // Decoded bytes may contain zeros, so the plug-in must go by
                                   // the length, not by the closing zero.
                                   Bucket(context).AllocateBuffer(NmCommon::CmBase64().Decode(TextOf(*text)), *bytes);
                                   return true;
                               });
}

kvxrBool_t FormatRFC3339(void* context, int64_t milliseconds, kvxrBuffer_t* text)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (text == nullptr)
                                       return false;
                                   Bucket(context).AllocateBuffer(
                                       NmTimeStamp::CmTimeStamp(milliseconds).GetAsRFC3339String(true), *text);
                                   return true;
                               });
}

kvxrBool_t ParseRFC3339(void*, const kvxrBuffer_t* text, int64_t* milliseconds)
{
    return Guarded<kvxrBool_t>(0,
                               [&]
                               {
                                   if (text == nullptr || milliseconds == nullptr)
                                       return false;
                                   NmTimeStamp::CmTimeStamp stamp;
                                   // Text that is not a valid time throws here, before the out
                                   // parameter is written.
                                   stamp.SetFromRFC3339String(TextOf(*text));
                                   *milliseconds = stamp.GetMilliseconds();
                                   return true;
                               });
}
} // namespace

// The table holds the address of m_allocator, so this object must stay where it is; a copied table
// would still point to the first object's bucket.
CmMetadataSearchLibrary::CmMetadataSearchLibrary()
    : m_table{&m_allocator, GetXmlValue,  GetXmlValues,  GetXmlTable,
              EncodeBase64, DecodeBase64, FormatRFC3339, ParseRFC3339}
{
}
} // namespace NmToolkit
