#pragma once
// Unicode string of the host modeller, stored as UTF-8.
#include <string>
#include <string_view>
#include <ostream>
#include <functional>
#include "ZelString.h"

class ZelUnicodeString {
 public:
  ZelUnicodeString() = default;
  ZelUnicodeString(const char* iText) : _text(iText ? iText : "") {}
  ZelUnicodeString(std::string iText) : _text(std::move(iText)) {}
  ZelUnicodeString(std::string_view iText) : _text(iText) {}
  explicit ZelUnicodeString(const ZelString& iText) : _text(iText.str()) {}

  // Conversion to the 8-bit form used by the scalar-field engine.
  std::string ConvertToStdString() const { return _text; }
  const std::string& str() const { return _text; }
  const char* c_str() const { return _text.c_str(); }
  void BuildFromStdString(const std::string& iText) { _text = iText; }
  int GetLengthInChar() const { return static_cast<int>(_text.size()); }
  bool IsEmpty() const { return _text.empty(); }
  // Replaces every occurrence of iOld (not empty) by iNew, left to right; the number replaced.
  int ReplaceAll(const std::string& iOld, const std::string& iNew) {
    if (iOld.empty()) return 0;
    int count = 0;
    for (size_t at = _text.find(iOld); at != std::string::npos; at = _text.find(iOld, at + iNew.size())) {
      _text.replace(at, iOld.size(), iNew);
      ++count;
    }
    return count;
  }

  ZelUnicodeString& operator+=(const ZelUnicodeString& iOther) { _text += iOther._text; return *this; }
  friend ZelUnicodeString operator+(const ZelUnicodeString& a, const ZelUnicodeString& b) { return ZelUnicodeString(a._text + b._text); }
  bool operator==(const ZelUnicodeString& iOther) const = default;
  auto operator<=>(const ZelUnicodeString& iOther) const = default;
  friend std::ostream& operator<<(std::ostream& os, const ZelUnicodeString& s) { return os << s._text; }

 private:
  std::string _text;
};

template <>
struct std::hash<ZelUnicodeString> {
  size_t operator()(const ZelUnicodeString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
