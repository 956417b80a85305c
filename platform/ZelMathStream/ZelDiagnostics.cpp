#include "ZelDiagnostics.h"
#include <iostream>

namespace ZelDiag {

std::string Location(std::string_view iFunction, std::string_view iFile, int iLine, ZelDiagLocation iForm) {
  std::string s;
  s.append(iFunction).append(" at ").append(iFile);
  s.append(iForm == ZelDiagLocation::Ln ? " Ln" : ":").append(std::to_string(iLine));
  return s;
}

namespace {
std::ostream* gStream = nullptr;
}  // namespace

void Redirect(std::ostream* iStream) { gStream = iStream; }

void Write(const std::string& iLine) { (gStream ? *gStream : std::cout) << iLine << std::endl; }

namespace {
std::string Emit(std::string_view iPrefix, std::string_view iFunction, std::string_view iFile, int iLine,
                 ZelDiagLocation iForm, std::string_view iText) {
  std::string line(iPrefix);
  line.append(Location(iFunction, iFile, iLine, iForm)).append(" ").append(iText);
  Write(line);
  return line;
}
}  // namespace

std::string NullPtr(std::string_view f, std::string_view file, int line, std::string_view expr, ZelDiagLocation form) {
  return Emit("Error in ", f, file, line, form, std::string(expr) + " is nullptr");
}
std::string NotSatisfied(std::string_view f, std::string_view file, int line, std::string_view cond,
                         ZelDiagLocation form) {
  return Emit("Error in ", f, file, line, form, std::string(cond) + " not satisfied.");
}
std::string Failed(std::string_view f, std::string_view file, int line, HRESULT hr, ZelDiagLocation form) {
  return Emit("Error in ", f, file, line, form, " failed with hr: " + std::to_string(hr));
}
std::string Error(std::string_view f, std::string_view file, int line, std::string_view msg, ZelDiagLocation form) {
  return Emit("Error in ", f, file, line, form, msg);
}
std::string Info(std::string_view f, std::string_view file, int line, std::string_view msg, ZelDiagLocation form) {
  return Emit("Info from ", f, file, line, form, msg);
}
std::string Warning(std::string_view f, std::string_view file, int line, std::string_view msg, ZelDiagLocation form) {
  return Emit("WARNING from ", f, file, line, form, msg);
}

}  // namespace ZelDiag
