#include <windows.h>
// windows.h first: the others need its types.
#include <objbase.h>
#include <shlwapi.h>
// The reader's interface ID is defined here: no import library of XmlLite brings it.
#include <initguid.h>
#include <xmllite.h>

#include "platform/xml.h"

namespace {

std::string utf8(const WCHAR* text, UINT n) {
  if (n == 0) return std::string();
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), &out[0], bytes, nullptr, nullptr);
  return out;
}

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

}  // namespace

XmlDocument read_xml(const std::string& text) {
  XmlDocument doc;
  // XmlLite is a part of the system since Windows XP SP3; taken from it at run time, as the
  // cross compiler brings no import library of it.
  HMODULE lib = LoadLibraryW(L"xmllite.dll");
  CreateReader create = lib == nullptr ? nullptr
                                       : reinterpret_cast<CreateReader>(reinterpret_cast<void*>(
                                             GetProcAddress(lib, "CreateXmlReader")));
  IXmlReader* reader = nullptr;
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()));
  if (create == nullptr || stream == nullptr ||
      FAILED(create(IID_IXmlReader, reinterpret_cast<void**>(&reader), nullptr)) ||
      // Redump's DATs begin with a DOCTYPE, which XmlLite refuses unless told to read it; it
      // fetches nothing from outside either way.
      FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse)) ||
      FAILED(reader->SetInput(stream))) {
    doc.fault = "the system's XML reader (xmllite.dll) is not there";
  } else {
    XmlNodeType type;
    HRESULT hr;
    while ((hr = reader->Read(&type)) == S_OK) {
      if (type != XmlNodeType_Element) continue;
      XmlElement e;
      const WCHAR* name = nullptr;
      UINT n = 0, depth = 0, line = 0;
      reader->GetLocalName(&name, &n);
      e.name = utf8(name, n);
      reader->GetDepth(&depth);
      reader->GetLineNumber(&line);
      e.depth = static_cast<int>(depth);
      e.line = static_cast<int>(line);
      for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK;
           a = reader->MoveToNextAttribute()) {
        const WCHAR* value = nullptr;
        UINT vn = 0;
        reader->GetLocalName(&name, &n);
        reader->GetValue(&value, &vn);
        e.attributes.emplace_back(utf8(name, n), utf8(value, vn));
      }
      reader->MoveToElement();
      doc.elements.push_back(std::move(e));
    }
    if (FAILED(hr)) {
      UINT line = 0;
      reader->GetLineNumber(&line);
      doc.line = static_cast<int>(line);
      doc.fault = "not well-formed";
      doc.elements.clear();
    } else {
      doc.read = true;
    }
  }
  if (reader != nullptr) reader->Release();
  if (stream != nullptr) stream->Release();
  if (lib != nullptr) FreeLibrary(lib);
  return doc;
}
