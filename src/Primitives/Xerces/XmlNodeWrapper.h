#pragma once

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/TimeStamp/ConvertTimeStamp.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/FormatValue.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlTypes.h"

#include <xercesc/dom/DOMNode.hpp>

#include <memory>
#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;

// One node of a document, holding its document alive. Every operation except GetChildNodes
// throws the integrity error (code 1) when the wrapper holds no node. Names are matched as
// written, without namespace processing. Made only by the wrapper's own operations; used by one
// thread at a time, like its document.
class CmXmlNodeWrapper : public std::enable_shared_from_this<CmXmlNodeWrapper>
{
public:
    CmXmlNodeWrapper(std::shared_ptr<CmXmlDocumentWrapper> document, xercesc::DOMNode* node);
    CmXmlNodeWrapper(const CmXmlNodeWrapper&) = delete;
    CmXmlNodeWrapper& operator=(const CmXmlNodeWrapper&) = delete;

    // The DOM node name; for an element its qualified name, prefix included.
    std::string GetName() const;

    // The text of the first text or CDATA child (later ones are not joined); a text of white
    // space only reads as empty. False, value untouched, when there is no such child.
    bool GetValue(std::string& value) const;
    // Replaces the text of the first text or CDATA child, or appends a text node. Returns true.
    bool SetValue(const std::string& value);
    bool SetValue(const char* value) { return SetValue(std::string(value)); }

    // The node must be an element. False, value untouched, when there is no such attribute; an
    // attribute written empty reads as present and empty.
    bool GetAttributeValue(const std::string& name, std::string& value) const;
    void SetAttributeValue(const std::string& name, const std::string& value);
    void SetAttributeValue(const std::string& name, const char* value) { SetAttributeValue(name, std::string(value)); }

    // Appends a new empty element as the last child and returns its wrapper.
    std::shared_ptr<CmXmlNodeWrapper> AddChild(const std::string& name);
    // Appends a deep copy of another node (cloned within one document, imported across two) as
    // the last child and returns the copy's wrapper; the other node stays where it is.
    std::shared_ptr<CmXmlNodeWrapper> AddChild(const std::shared_ptr<CmXmlNodeWrapper>& other);

    // The element children in document order; empty for a wrapper without node.
    node_list_t GetChildNodes() const;

    // XPath selection from this node. A path made only of element names joined by "/" and given
    // without namespace bindings is walked over the DOM; anything else goes to the XPath engine
    // (XPath 1.0). CmXmlError code 8 when the engine fails.
    node_list_t SelectNodes(const std::string& xpath, const namespace_list_t& namespaces = {}) const;
    // The first selected node, or an empty pointer.
    std::shared_ptr<CmXmlNodeWrapper> SelectSingleNode(const std::string& xpath,
                                                       const namespace_list_t& namespaces = {}) const;

    // This node and its subtree in the named encoding, without XML declaration.
    std::string ToString(const std::string& encoding) const;

    // Typed reads: false, value untouched, when there is no text or no such attribute;
    // CmXmlError code 11 when the text does not convert (see NmCommon::ConvertFromString).
    template <class T> bool GetValue(T& value) const;
    template <class T> bool GetAttributeValue(const std::string& name, T& value) const;

    // Typed writes: the value's text as a string stream writes it; floating-point values with
    // as many digits as they need to read back exactly.
    template <class T> bool SetValue(const T& value) { return SetValue(FormatValue(value)); }
    template <class T> void SetAttributeValue(const std::string& name, const T& value)
    {
        SetAttributeValue(name, FormatValue(value));
    }

    xercesc::DOMNode* GetNode() const { return m_node; }

private:
    std::shared_ptr<CmXmlNodeWrapper> Wrap(xercesc::DOMNode* node) const;
    // Tells the document that its DOM is about to change.
    void Changed() const;

    std::shared_ptr<CmXmlDocumentWrapper> m_document;
    xercesc::DOMNode* m_node;
};

template <class T> bool CmXmlNodeWrapper::GetValue(T& value) const
{
    std::string text;
    if (!GetValue(text))
        return false;
    T converted{};
    std::string typeName;
    if (!NmCommon::ConvertFromString(converted, text, &typeName))
        throw CmXmlError(QM_LOCATION, "Error converting node value '" + text + "' to type " + typeName + "!", 11);
    value = converted;
    return true;
}

template <class T> bool CmXmlNodeWrapper::GetAttributeValue(const std::string& name, T& value) const
{
    std::string text;
    if (!GetAttributeValue(name, text))
        return false;
    T converted{};
    std::string typeName;
    if (!NmCommon::ConvertFromString(converted, text, &typeName))
        throw CmXmlError(QM_LOCATION, "Error converting attribute value '" + text + "' to type " + typeName + "!", 11);
    value = converted;
    return true;
}
} // namespace NmXerces
