// The elements of an XML document and their attributes, in document order, read by a
// well-kept parser behind this seam: expat on Linux, the system's XmlLite on Windows. Text
// between elements is not kept: the lists read with it (DAT files) carry everything in
// attributes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // UTF-8
  int depth = 0;                                                // 0 for the root
  int line = 0;
};

struct XmlDocument {
  bool read = false;  // false: not well-formed; line and fault say where and why
  int line = 0;
  std::string fault;
  std::vector<XmlElement> elements;
};

XmlDocument read_xml(const std::string& text);
