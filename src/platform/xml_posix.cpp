/*
 * Parses the whole text in one call to Expat, which runs the start and end handlers as it meets
 * each tag; both reach the current depth, and start the document being filled, through the Reading
 * passed as user data.
 */
#include <expat.h>

#include "platform/xml.h"

namespace {

struct Reading {
  XML_Parser parser = nullptr;
  XmlDocument* doc = nullptr;
  int depth = 0;
};

void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
  Reading& r = *static_cast<Reading*>(data);
  XmlElement e;
  e.name = name;
  // The root gets 0 and its child 1; end takes the step back, so siblings share a depth.
  e.depth = r.depth++;
  e.line = static_cast<int>(XML_GetCurrentLineNumber(r.parser));
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    e.attributes.emplace_back(attributes[i], attributes[i + 1]);
  }
  r.doc->elements.push_back(std::move(e));
}

void XMLCALL end(void* data, const XML_Char*) {
  --static_cast<Reading*>(data)->depth;
}

}  // namespace

XmlDocument read_xml(const std::string& text) {
  XmlDocument doc;
  Reading r;
  r.parser = XML_ParserCreate("UTF-8");
  if (r.parser == nullptr) {
    doc.fault = "out of memory";
    return doc;
  }
  r.doc = &doc;
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, start, end);
  const bool ok =
      XML_Parse(r.parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  if (!ok) {
    doc.line = static_cast<int>(XML_GetCurrentLineNumber(r.parser));
    doc.fault = XML_ErrorString(XML_GetErrorCode(r.parser));
    // Drops the elements gathered before the fault, so a failed read gives no partial list.
    doc.elements.clear();
  }
  doc.read = ok;
  XML_ParserFree(r.parser);
  return doc;
}
