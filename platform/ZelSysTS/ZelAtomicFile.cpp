#include "ZelAtomicFile.h"
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
std::string FolderOf(const std::string& iPath) {
  const size_t slash = iPath.find_last_of('/');
  return slash == std::string::npos ? std::string() : iPath.substr(0, slash + 1);
}
std::string NameOf(const std::string& iPath) {
  const size_t slash = iPath.find_last_of('/');
  return slash == std::string::npos ? iPath : iPath.substr(slash + 1);
}
}  // namespace

ZelAtomicFile::ZelAtomicFile(std::string iPath) : _path(std::move(iPath)) {
  if (_path.empty() || _path.back() == '/') {
    _error = "no file name";
    return;
  }
  static std::atomic<unsigned> counter{0};
  // Created exclusively with the usual permissions (the umask applies), never following
  // a link someone placed under the temporary name.
  for (int attempt = 0; attempt < 100 && !_file; ++attempt) {
    _temporary = FolderOf(_path) + "." + NameOf(_path) + ".tmp" + std::to_string(::getpid()) + "_" +
                 std::to_string(counter.fetch_add(1));
    const int fd = ::open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      _error = std::strerror(errno);
      _temporary.clear();
      return;
    }
    _file = ::fdopen(fd, "wb");
    if (!_file) {
      _error = std::strerror(errno);
      ::close(fd);
      ::unlink(_temporary.c_str());
      _temporary.clear();
      return;
    }
  }
  if (!_file && _error.empty()) _error = "no free temporary name";
}

ZelAtomicFile::~ZelAtomicFile() { Discard(); }

void ZelAtomicFile::Discard() {
  if (_file) {
    std::fclose(_file);
    _file = nullptr;
  }
  if (!_temporary.empty()) {
    ::unlink(_temporary.c_str());
    _temporary.clear();
  }
}

bool ZelAtomicFile::Write(const void* iData, size_t iSize) {
  if (!_file || _failed) return false;
  if (iSize && std::fwrite(iData, 1, iSize, _file) != iSize) {
    _failed = true;
    _error = std::strerror(errno);
  }
  return !_failed;
}

bool ZelAtomicFile::Commit() {
  if (!_file) return false;
  bool ok = Good() && std::fflush(_file) == 0;
  if (!ok && _error.empty()) _error = std::strerror(errno);
  std::FILE* file = _file;
  _file = nullptr;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    _error = std::strerror(errno);
  }
  if (ok && std::rename(_temporary.c_str(), _path.c_str()) != 0) {
    ok = false;
    _error = std::strerror(errno);
  }
  if (ok) _temporary.clear();
  Discard();
  return ok;
}
