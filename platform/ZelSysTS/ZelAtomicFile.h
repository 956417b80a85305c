#pragma once
// A file written whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only when every write, the flush and the close
// succeeded. A writer destroyed before Commit removes its temporary and leaves the
// target as it was.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class ZelAtomicFile {
 public:
  // Opens the temporary file; IsOpen() tells whether that worked, Error() why not.
  explicit ZelAtomicFile(std::string iPath);
  ~ZelAtomicFile();
  ZelAtomicFile(const ZelAtomicFile&) = delete;
  ZelAtomicFile& operator=(const ZelAtomicFile&) = delete;

  bool IsOpen() const { return _file != nullptr; }
  // False once any write failed (a full disk, a file size limit); later writes do nothing.
  bool Write(const void* iData, size_t iSize);
  bool Write(std::string_view iText) { return Write(iText.data(), iText.size()); }
  // Flushes, closes and renames onto the target; false (target untouched) on any failure.
  bool Commit();
  // The C stream, for writers that format into it directly; check Good() before Commit.
  std::FILE* Stream() const { return _file; }
  bool Good() const { return _file && !_failed && std::ferror(_file) == 0; }
  const std::string& Path() const { return _path; }
  // What went wrong, in a few words, for the caller's diagnostic line.
  const std::string& Error() const { return _error; }

 private:
  void Discard();

  std::string _path;
  std::string _temporary;
  std::FILE* _file = nullptr;
  bool _failed = false;
  std::string _error;
};
