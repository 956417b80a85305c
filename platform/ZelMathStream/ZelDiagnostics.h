#pragma once
// Console diagnostic lines, one per call, on standard output:
//   "Error in <function> at <file>:<line> <expr> is nullptr"
//   "Error in <function> at <file>:<line> <cond> not satisfied."
//   "Error in <function> at <file>:<line>  failed with hr: <signed code>"
//   "Error in <function> at <file>:<line> <message>"
//   "Info from ...", "WARNING from ..." with a message
// Some callers write " Ln<line>" in place of ":<line>" (ZelDiagLocation::Ln).
// <file> is the source file's name without directory or extension.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Status codes of the host's convention.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr bool ZelSucceeded(HRESULT iCode) { return iCode >= 0; }
inline constexpr bool ZelFailed(HRESULT iCode) { return iCode < 0; }

// The stem of a path: "src/a/ZelFoo.cpp" -> "ZelFoo".
constexpr std::string_view ZelFileStem(std::string_view iPath) {
  const size_t slash = iPath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? iPath : iPath.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

enum class ZelDiagLocation { Colon, Ln };

namespace ZelDiag {
std::string Location(std::string_view iFunction, std::string_view iFile, int iLine, ZelDiagLocation iForm);
// Each writes one line and returns it (without the line end).
std::string NullPtr(std::string_view iFunction, std::string_view iFile, int iLine, std::string_view iExpr,
                    ZelDiagLocation iForm = ZelDiagLocation::Colon);
std::string NotSatisfied(std::string_view iFunction, std::string_view iFile, int iLine, std::string_view iCond,
                         ZelDiagLocation iForm = ZelDiagLocation::Colon);
std::string Failed(std::string_view iFunction, std::string_view iFile, int iLine, HRESULT iCode,
                   ZelDiagLocation iForm = ZelDiagLocation::Colon);
std::string Error(std::string_view iFunction, std::string_view iFile, int iLine, std::string_view iMessage,
                  ZelDiagLocation iForm = ZelDiagLocation::Colon);
std::string Info(std::string_view iFunction, std::string_view iFile, int iLine, std::string_view iMessage,
                 ZelDiagLocation iForm = ZelDiagLocation::Colon);
std::string Warning(std::string_view iFunction, std::string_view iFile, int iLine, std::string_view iMessage,
                    ZelDiagLocation iForm = ZelDiagLocation::Colon);
// Writes a ready-made line.
void Write(const std::string& iLine);
// Sends the lines to iStream from now on; null restores standard output.
void Redirect(std::ostream* iStream);
}  // namespace ZelDiag

#define ZEL_FILE_STEM (ZelFileStem(__FILE__))
// Report with the enclosing function's name.
#define ZEL_DIAG_NULL(expr) ZelDiag::NullPtr(__func__, ZEL_FILE_STEM, __LINE__, #expr)
#define ZEL_DIAG_NOT_SATISFIED(cond) ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, #cond)
#define ZEL_DIAG_FAILED(hr) ZelDiag::Failed(__func__, ZEL_FILE_STEM, __LINE__, (hr))
#define ZEL_DIAG_ERROR(msg) ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__, (msg))
#define ZEL_DIAG_INFO(msg) ZelDiag::Info(__func__, ZEL_FILE_STEM, __LINE__, (msg))
#define ZEL_DIAG_WARNING(msg) ZelDiag::Warning(__func__, ZEL_FILE_STEM, __LINE__, (msg))

// Check and return: on a failed check, the line of function fn (ZEL_DIAG_*: the enclosing
// function), then `return code` (empty for a void function).
#define ZEL_RETURN_IF_FAILED_IN(fn, hr, code)                   \
  do {                                                          \
    const HRESULT zelDiagHr = (hr);                             \
    if (zelDiagHr < 0) {                                        \
      ZelDiag::Failed(fn, ZEL_FILE_STEM, __LINE__, zelDiagHr);  \
      return code;                                              \
    }                                                           \
  } while (0)
#define ZEL_RETURN_IF_NULL_IN(fn, ptr, code)                    \
  do {                                                          \
    if (!(ptr)) {                                               \
      ZelDiag::NullPtr(fn, ZEL_FILE_STEM, __LINE__, #ptr);      \
      return code;                                              \
    }                                                           \
  } while (0)
#define ZEL_RETURN_UNLESS_IN(fn, cond, code)                    \
  do {                                                          \
    if (!(cond)) {                                              \
      ZelDiag::NotSatisfied(fn, ZEL_FILE_STEM, __LINE__, #cond); \
      return code;                                              \
    }                                                           \
  } while (0)
#define ZEL_RETURN_ERROR_UNLESS_IN(fn, cond, msg, code)         \
  do {                                                          \
    if (!(cond)) {                                              \
      ZelDiag::Error(fn, ZEL_FILE_STEM, __LINE__, (msg));       \
      return code;                                              \
    }                                                           \
  } while (0)
#define ZEL_DIAG_RETURN_IF_FAILED(hr, code) ZEL_RETURN_IF_FAILED_IN(__func__, hr, code)
#define ZEL_DIAG_RETURN_IF_NULL(ptr, code) ZEL_RETURN_IF_NULL_IN(__func__, ptr, code)
#define ZEL_DIAG_RETURN_UNLESS(cond, code) ZEL_RETURN_UNLESS_IN(__func__, cond, code)
// On a false cond, the line "Error in ... <msg>" (msg is evaluated then only).
#define ZEL_DIAG_RETURN_ERROR_UNLESS(cond, msg, code) ZEL_RETURN_ERROR_UNLESS_IN(__func__, cond, msg, code)
