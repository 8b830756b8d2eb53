/*
 * Turns the borrowed views of each event into owned UTF-8 values, which receivers may copy or
 * compare as ordinary strings.
 */
#include "Primitives/Xerces/SaxReaderCallback.h"

namespace NmXerces
{
void CmSaxReaderCallback::OnStartTag(const CmSaxText& name, const CmSaxAttributes& attributes)
{
    OnStartElement(name.Utf8(), attributes.Utf8Map());
}

void CmSaxReaderCallback::OnEndTag(const CmSaxText& name)
{
    OnEndElement(name.Utf8());
}

void CmSaxReaderCallback::OnText(const CmSaxText& text)
{
    OnCharacters(text.Utf8());
}
} // namespace NmXerces
