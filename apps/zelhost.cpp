// zelhost: a command-line host that runs the library's operators end to end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <oneapi/tbb/global_control.h>
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelNoxOutput.h"

#ifndef ZEL_HOST_VERSION
#define ZEL_HOST_VERSION "0.0.0"
#endif

const char* ZelHostVersion() { return ZEL_HOST_VERSION; }

namespace {

// The spec drives both the parsing and the help text, and run is called once the words have
// passed.
struct Entry {
  ZelHostSpec spec;
  ZelHostCommandFn run;
};
// ZelHostCommand objects in other files register during static initialization, whose order across
// files is not fixed. A static inside the function exists from its first use, whichever file comes
// first. The map also lists the commands in name order.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> sCommands;
  return sCommands;
}

// ---------------------------------------------------------------- temporary outputs
// Paths of the reserved, uncommitted outputs, for the signal handler (fixed storage:
// the handler may only call async-signal-safe functions).
constexpr int kMaxTemps = 16;
// A slot is free when its first byte is zero, which is how static storage starts out.
char gTemps[kMaxTemps][4096];

void RemoveTempsAndDie(int iSignal) {
  for (auto& temp : gTemps)
    if (temp[0]) unlink(temp);
  // Restoring the default action and raising the signal again ends the process with that signal's
  // own status, so a calling shell still sees why it stopped.
  std::signal(iSignal, SIG_DFL);
  std::raise(iSignal);
}

// Adds a path in the first free slot, or frees the slot that holds it. A path that is too long for
// a slot, or that finds all 16 taken, is not entered; its file is then removed by the
// ZelHostOutput destructor but not on a signal.
void RegisterTemp(const std::string& iPath, bool iOn) {
  for (auto& temp : gTemps) {
    if (iOn && !temp[0] && iPath.size() < sizeof(temp)) {
      std::memcpy(temp, iPath.c_str(), iPath.size() + 1);
      return;
    }
    if (!iOn && iPath == temp) {
      temp[0] = '\0';
      return;
    }
  }
}

std::string Lower(std::string iText) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(iText.begin(), iText.end(), iText.begin(), [](unsigned char c) { return std::tolower(c); });
  return iText;
}

// Gives the extension in lower case with its dot, or "". Only the part after the last slash is
// searched, so "v1.2/Part.STL" gives ".stl" and "v1.2/part" gives "". A leading dot marks a hidden
// name, not an extension.
std::string ExtensionOf(const std::string& iPath) {
  const size_t slash = iPath.find_last_of('/');
  const std::string base = slash == std::string::npos ? iPath : iPath.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : Lower(base.substr(dot));
}

// ---------------------------------------------------------------- running under a memory cap
// Room held back for the cleanup after the first failed allocation: some libraries'
// destructors allocate while a std::bad_alloc unwinds through them, and a second failure
// there ends the process. The first failure releases the room and throws at once, so the
// unwinding that follows finds it free; later failures throw as usual.
void* gReserve = nullptr;

void ReleaseReserveAndThrow() {
  std::free(gReserve);
  gReserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Under an address-space cap (ulimit -v) a worker thread that cannot get its stack ends
// the process inside the thread pool; one thread keeps such a run to errors that can be
// caught (out of memory). The limit holds until the process is gone: lifting it at the end
// (destroying the control) lets the pool start its workers while the process tears down,
// and under the cap their creation fails (terminate) or races the destruction of the
// pool's statics ("pure virtual method called").
void PrepareForAddressSpaceCap() {
  rlimit limit{};
  // Without a cap nothing changes: the thread count and the new-handler stay as they were.
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  static tbb::global_control* sOneThread = nullptr;
  if (!sOneThread) sOneThread = new tbb::global_control(tbb::global_control::max_allowed_parallelism, 1);
  constexpr size_t kReserve = size_t{16} << 20;
  // The handler is installed only if the 16 MiB were really obtained, and a second call does not
  // reserve them again.
  if (!gReserve && (gReserve = std::malloc(kReserve)) != nullptr) std::set_new_handler(ReleaseReserveAndThrow);
}

// ---------------------------------------------------------------- help
std::string Join(const std::vector<std::string>& iItems, const std::string& iSep) {
  std::string out;
  for (size_t i = 0; i < iItems.size(); ++i) out += (i ? iSep : "") + iItems[i];
  return out;
}

// Stream formatting drops trailing zeros, so 0.5 stays "0.5" where std::to_string would give
// "0.500000". It keeps six significant digits.
std::string FormatNumber(double iValue) {
  std::ostringstream s;
  s << iValue;
  return s.str();
}

// Describes the bounds for both the help and the refusals: an open low of 0 with a closed high of
// 1 gives "> 0 and <= 1". No bounds give "", which the help uses to leave the range out.
std::string RangeText(const ZelHostOption& iOption) {
  std::string text;
  if (iOption.hasLow) text += (iOption.lowOpen ? "> " : ">= ") + FormatNumber(iOption.low);
  if (iOption.hasHigh) text += (text.empty() ? "" : " and ") + std::string(iOption.highOpen ? "< " : "<= ") +
                              FormatNumber(iOption.high);
  return text;
}

std::string Placeholder(const ZelHostOption& iOption) {
  if (iOption.kind == ZelHostKind::Flag) return "";
  return iOption.meta.empty() ? "VALUE" : iOption.meta;
}

std::string UsageLine(const ZelHostSpec& iSpec) {
  std::string line = "usage: zelhost " + iSpec.name;
  for (const ZelHostPositional& p : iSpec.positional) line += " " + p.meta;
  for (const ZelHostOption& o : iSpec.options) {
    std::string item = "--" + o.name;
    if (o.kind != ZelHostKind::Flag) item += " " + Placeholder(o);
    // Brackets mark an option that may be left out.
    line += o.required ? " " + item : " [" + item + "]";
  }
  return line;
}

void PrintCommandHelp(const ZelHostSpec& iSpec, std::ostream& iOut) {
  iOut << UsageLine(iSpec) << "\n" << iSpec.summary << "\n";
  if (!iSpec.positional.empty()) {
    iOut << "\narguments:\n";
    for (const ZelHostPositional& p : iSpec.positional) iOut << "  " << p.meta << "  " << p.help << "\n";
  }
  iOut << "\noptions:\n";
  for (const ZelHostOption& o : iSpec.options) {
    std::string head = "  --" + o.name;
    if (o.kind != ZelHostKind::Flag) head += " " + Placeholder(o);
    std::string help = o.help;
    // The remarks added to the help come from the same fields that CheckValue and ZelHostParse
    // test, so a changed limit or dependency shows up here by itself.
    if (o.kind == ZelHostKind::Choice) help += "; one of " + Join(o.choices, ", ");
    if (o.kind == ZelHostKind::Output && !o.choices.empty()) help += "; the extension picks the format: " + Join(o.choices, " ");
    const std::string range = RangeText(o);
    if (!range.empty()) help += (o.kind == ZelHostKind::Numbers ? "; each " : "; ") + range;
    if (o.required) help += " (required)";
    if (!o.defaultText.empty()) help += " (default " + o.defaultText + ")";
    for (const std::string& n : o.needs) help += " (with --" + n + ")";
    for (const std::string& e : o.excludes) help += " (not with --" + e + ")";
    iOut << head;
    // Help texts start in column 22. "  --wrap" has 8 characters and gets 14 spaces; a head of 22
    // or more pushes its text to the next line.
    if (head.size() < 22) iOut << std::string(22 - head.size(), ' ');
    else iOut << "\n" << std::string(22, ' ');
    iOut << help << "\n";
  }
  iOut << "  --verbose             show the library's console lines on stderr\n"
          "  --log FILE            append the library's console lines to FILE\n"
          "  --help                this text\n";
  if (!iSpec.details.empty()) iOut << "\n" << iSpec.details << (iSpec.details.back() == '\n' ? "" : "\n");
}

void PrintUsage(std::ostream& iOut) {
  iOut << "usage: zelhost COMMAND [options]\n"
          "       zelhost COMMAND --help    the command's options, defaults and units\n"
          "       zelhost --help | --version\n\ncommands:\n";
  for (const auto& [name, entry] : Commands()) {
    std::string head = "  " + name;
    // Pads to column 20 but keeps at least one space after a long name.
    iOut << head << std::string(head.size() < 20 ? 20 - head.size() : 1, ' ') << entry.spec.summary << "\n";
  }
  iOut << "\nLengths are in millimetres. Every command takes --verbose (the library's console\n"
          "lines on stderr) and --log FILE. Exit codes: 0 done, 1 the work failed, 2 the\n"
          "command line was refused. Results go to stdout, errors to stderr.\n";
}

// ---------------------------------------------------------------- values
bool ParseDouble(const std::string& iText, double& oValue) {
  // strtod skips leading blanks, so they are refused here before it can.
  if (iText.empty() || std::isspace(static_cast<unsigned char>(iText[0]))) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  oValue = std::strtod(iText.c_str(), &end);
  // The whole text must be consumed, so "5mm" fails. The finite test refuses "inf" and "nan", and
  // ERANGE refuses values such as 1e999 or 1e-999.
  return end && *end == '\0' && std::isfinite(oValue) && errno != ERANGE;
}

// Keeps empty items: "1,,2" gives three and "" gives one. A stray comma therefore reaches
// ParseDouble as an empty text and is refused rather than skipped.
std::vector<std::string> Split(const std::string& iText, char iSep) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t at = iText.find(iSep, start);
    items.push_back(iText.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return items;
    start = at + 1;
  }
}

bool InRange(const ZelHostOption& iOption, double iValue) {
  // The comparisons are written negated so that a NaN, for which each comparison is false, falls
  // outside the range.
  if (iOption.hasLow && (iOption.lowOpen ? !(iValue > iOption.low) : !(iValue >= iOption.low))) return false;
  if (iOption.hasHigh && (iOption.highOpen ? !(iValue < iOption.high) : !(iValue <= iOption.high))) return false;
  return true;
}

// "" when iText is a valid value of the option, else why it is refused.
std::string CheckValue(const ZelHostOption& iOption, const std::string& iText) {
  const std::string name = "--" + iOption.name;
  switch (iOption.kind) {
    case ZelHostKind::Flag:
      return "";
    case ZelHostKind::Number:
    case ZelHostKind::Integer: {
      double v = 0;
      if (!ParseDouble(iText, v))
        return name + " takes a finite number, not \"" + iText + "\"";
      // The value counts, not the spelling, so "3.0" and "1e3" are whole numbers. The 1e15 limit
      // stays below 2^53, where a double still holds each whole number exactly.
      if (iOption.kind == ZelHostKind::Integer && (v != std::floor(v) || std::fabs(v) > 1e15))
        return name + " takes a whole number, not \"" + iText + "\"";
      if (!InRange(iOption, v)) return name + " must be " + RangeText(iOption) + ", not " + iText;
      return "";
    }
    case ZelHostKind::Numbers: {
      const std::vector<std::string> items = Split(iText, ',');
      for (const std::string& item : items) {
        double v = 0;
        if (!ParseDouble(item, v))
          return name + " takes finite numbers " + Placeholder(iOption) + ", not \"" + iText + "\"";
        if (!InRange(iOption, v)) return name + ": each number must be " + RangeText(iOption) + ", not " + item;
      }
      // A count or group of 0 means no such limit. With a group of 3, six numbers pass and seven
      // are refused.
      if (iOption.count && items.size() != iOption.count)
        return name + " takes " + std::to_string(iOption.count) + " numbers " + Placeholder(iOption) + ", not " +
               std::to_string(items.size());
      if (iOption.group && items.size() % iOption.group != 0)
        return name + " takes numbers in groups of " + std::to_string(iOption.group) + " (" + Placeholder(iOption) +
               "), not " + std::to_string(items.size());
      return "";
    }
    case ZelHostKind::Choice:
      if (std::find(iOption.choices.begin(), iOption.choices.end(), iText) == iOption.choices.end())
        return name + " is one of " + Join(iOption.choices, ", ") + ", not \"" + iText + "\"";
      return "";
    case ZelHostKind::Text:
      if (iText.empty()) return name + " takes a non-empty " + Placeholder(iOption);
      // The option's own check follows the same convention as this function: "" accepts, other
      // text is the reason.
      return iOption.check ? iOption.check(iText) : "";
    case ZelHostKind::Input:
      if (iText.empty() || access(iText.c_str(), R_OK) != 0) return name + ": cannot read \"" + iText + "\"";
      return "";
    case ZelHostKind::Output: {
      if (iText.empty()) return name + " takes a file name";
      struct stat info {};
      // A path that does not exist yet is fine, so a failing stat is no reason to refuse.
      if (iText.back() == '/' || (stat(iText.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return name + ": \"" + iText + "\" is not a file name";
      const std::string ext = ExtensionOf(iText);
      // Both sides are in lower case, the choices through ZelHostOpt::Output and the extension
      // through ExtensionOf, so "OUT.STL" matches ".stl". An empty list accepts each extension.
      if (!iOption.choices.empty() &&
          std::find(iOption.choices.begin(), iOption.choices.end(), ext) == iOption.choices.end())
        return name + ": unknown file type \"" + (ext.empty() ? iText : ext) + "\"; use " +
               Join(iOption.choices, " or ");
      return "";
    }
  }
  return "";
}

// Reserves the temporary file of an output; "" or why the path cannot be written.
std::string Reserve(const std::string& iOption, const std::string& iPath, std::shared_ptr<ZelHostOutput>& oOutput) {
  struct stat info {};
  // back() needs a non-empty path, which CheckValue has ensured. An existing target must be a
  // regular file because Commit renames over it.
  if (iPath.back() == '/' || (stat(iPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)))
    return "--" + iOption + ": \"" + iPath + "\" is not a file name";
  const size_t slash = iPath.find_last_of('/');
  // "out.stl" gives ".", "/out.stl" gives "/" and "a/out.stl" gives "a".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : iPath.substr(0, slash);
  const std::string base = slash == std::string::npos ? iPath : iPath.substr(slash + 1);
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return "--" + iOption + ": the folder \"" + folder + "\" does not exist";
  // The temporary file sits in the target's folder so that the later rename stays on one file
  // system. For "/tmp/a.stl" and process 42 it is "/tmp/.a.stl.42.part.stl"; the extension stays
  // last, so a writer that goes by the name sees the same one.
  const std::string temp = (folder == "/" ? "" : folder) + "/." + base + "." + std::to_string(getpid()) + ".part" +
                           ExtensionOf(iPath);
  // Creating the file now proves that the folder is writable before a long computation starts.
  // O_EXCL makes the call fail instead of taking over a file that is already there.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return "--" + iOption + ": cannot write in \"" + folder + "\" (" + std::strerror(errno) + ")";
  // Only the name is held; the content is written later through the path.
  close(fd);
  oOutput = std::make_shared<ZelHostOutput>(iPath, temp);
  return "";
}

// ---------------------------------------------------------------- console
std::ostream& NullStream() {
  // A stream without a buffer is in a failed state and discards what is sent to it. Being static,
  // it stays valid after the parser has returned.
  static std::ostream sNull(nullptr);
  return sNull;
}

// Switches the library's three console channels together. The callers pass null or a stream that
// lives until the process ends.
void RouteConsole(std::ostream* iTo) {
  ZelNoxOutput::GetOut().Redirect(iTo);
  ZelNoxOutput::GetQrt().Redirect(iTo);
  ZelDiag::Redirect(iTo);
}

// Prints the reason and returns 2, so the parser can refuse and return in one statement. An empty
// command name means that none is known yet, and the pointer to its help is left out.
int Refuse(const std::string& iCommand, const std::string& iWhy) {
  std::cerr << "zelhost" << (iCommand.empty() ? "" : " " + iCommand) << ": " << iWhy;
  if (!iCommand.empty()) std::cerr << " (see zelhost " << iCommand << " --help)";
  std::cerr << std::endl;
  return 2;
}

const ZelHostOption* FindOption(const ZelHostSpec& iSpec, const std::string& iName) {
  for (const ZelHostOption& o : iSpec.options)
    if (o.name == iName) return &o;
  return nullptr;
}

// The third character must be a letter, so "-5", "-1,2" and a bare "--" are not taken for options
// and can follow an option as its value.
bool LooksLikeOption(const std::string& iWord) {
  return iWord.size() > 2 && iWord[0] == '-' && iWord[1] == '-' && std::isalpha(static_cast<unsigned char>(iWord[2]));
}

}  // namespace

// ---------------------------------------------------------------- options
namespace ZelHostOpt {
namespace {
ZelHostOption Make(ZelHostKind iKind, const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                   const std::string& iDefault) {
  ZelHostOption o;
  o.kind = iKind;
  o.name = iName;
  o.meta = iMeta;
  o.help = iHelp;
  o.defaultText = iDefault;
  return o;
}
}  // namespace
ZelHostOption Flag(const std::string& iName, const std::string& iHelp) {
  return Make(ZelHostKind::Flag, iName, "", iHelp, "");
}
ZelHostOption Number(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                     const std::string& iDefault) {
  return Make(ZelHostKind::Number, iName, iMeta, iHelp, iDefault);
}
ZelHostOption Integer(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                      const std::string& iDefault) {
  return Make(ZelHostKind::Integer, iName, iMeta, iHelp, iDefault);
}
ZelHostOption Numbers(const std::string& iName, size_t iCount, const std::string& iMeta, const std::string& iHelp,
                      const std::string& iDefault) {
  ZelHostOption o = Make(ZelHostKind::Numbers, iName, iMeta, iHelp, iDefault);
  // A count of 0 leaves the number of values open.
  o.count = iCount;
  return o;
}
ZelHostOption Choice(const std::string& iName, const std::vector<std::string>& iNames, const std::string& iHelp,
                     const std::string& iDefault) {
  ZelHostOption o = Make(ZelHostKind::Choice, iName, "NAME", iHelp, iDefault);
  o.choices = iNames;
  return o;
}
ZelHostOption Text(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                   const std::string& iDefault) {
  return Make(ZelHostKind::Text, iName, iMeta, iHelp, iDefault);
}
ZelHostOption Input(const std::string& iName, const std::string& iHelp) {
  return Make(ZelHostKind::Input, iName, "FILE", iHelp, "");
}
ZelHostOption Output(const std::string& iName, const std::vector<std::string>& iExtensions, const std::string& iHelp) {
  ZelHostOption o = Make(ZelHostKind::Output, iName, "FILE", iHelp, "");
  // Lower case here is what lets CheckValue compare extensions without regard to case.
  for (const std::string& e : iExtensions) o.choices.push_back(Lower(e));
  return o;
}
}  // namespace ZelHostOpt

// ---------------------------------------------------------------- outputs
ZelHostOutput::ZelHostOutput(std::string iPath, std::string iTemp) : _path(std::move(iPath)), _temp(std::move(iTemp)) {
  // The file already exists at this point; from here on a signal removes it as well.
  RegisterTemp(_temp, true);
}

ZelHostOutput::~ZelHostOutput() {
  // An output that was never committed leaves nothing behind. The file goes before its table
  // entry, so a signal between the two steps finds either the entry or no file.
  if (!_committed) unlink(_temp.c_str());
  RegisterTemp(_temp, false);
}

std::string ZelHostOutput::Extension() const { return ExtensionOf(_path); }

bool ZelHostOutput::Commit() {
  // A repeated call is harmless and reports success.
  if (_committed) return true;
  struct stat info {};
  // An empty file means that the writer produced nothing; refusing it keeps an existing target
  // untouched. On this and the other failing return, _committed stays false and the destructor
  // deletes the temporary file.
  if (stat(_temp.c_str(), &info) != 0 || info.st_size == 0) {
    std::cerr << "zelhost: nothing was written for " << _path << std::endl;
    return false;
  }
  // The data is flushed to disk before the rename, so that a crash is less likely to leave the
  // final name on a partial file. This is best effort: a failed open or fsync does not stop the
  // commit.
  const int fd = open(_temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)fsync(fd);
    close(fd);
  }
  // rename replaces an existing target in one step, so a reader sees the old file or the finished
  // new one, not a mixture.
  if (std::rename(_temp.c_str(), _path.c_str()) != 0) {
    std::cerr << "zelhost: cannot rename the finished file to " << _path << " (" << std::strerror(errno) << ")"
              << std::endl;
    return false;
  }
  _committed = true;
  // The temporary name is gone, so the signal handler must no longer try to delete it.
  RegisterTemp(_temp, false);
  return true;
}

// ---------------------------------------------------------------- arguments
bool ZelHostArgs::Has(const std::string& iName) const { return given.count(iName) != 0; }

// A given value wins over the default, and "" means neither exists. Has looks at given values
// alone, so an option can have a value here while Has is false.
std::string ZelHostArgs::Get(const std::string& iName) const {
  if (auto it = given.find(iName); it != given.end()) return it->second;
  if (auto it = defaults.find(iName); it != defaults.end()) return it->second;
  return "";
}

double ZelHostArgs::Number(const std::string& iName) const {
  double v = 0;
  // Given values have passed CheckValue, so a failure here points to the calling code: a wrong
  // name, an option without a value, or a default text that is no number. main reports the
  // exception as a failed command.
  if (!ParseDouble(Get(iName), v)) throw std::logic_error("--" + iName + " is not a number option with a value");
  return v;
}

// The cast cuts off a fraction; for Integer options CheckValue has already refused given values
// that have one.
long ZelHostArgs::Integer(const std::string& iName) const { return static_cast<long>(Number(iName)); }

std::vector<double> ZelHostArgs::Numbers(const std::string& iName) const {
  std::vector<double> values;
  // "20,20,20" gives three values of 20. A missing option gives one empty item and throws instead
  // of returning an empty list.
  for (const std::string& item : Split(Get(iName), ',')) {
    double v = 0;
    if (!ParseDouble(item, v)) throw std::logic_error("--" + iName + " is not a numbers option with a value");
    values.push_back(v);
  }
  return values;
}

// The returned object is owned by the shared pointer in outputs, so the reference must not outlive
// the arguments.
ZelHostOutput& ZelHostArgs::Output(const std::string& iName) const {
  const auto it = outputs.find(iName);
  if (it == outputs.end()) throw std::logic_error("--" + iName + " is not a given output option");
  return *it->second;
}

ZelHostCommand::ZelHostCommand(ZelHostSpec iSpec, ZelHostCommandFn iRun) {
  // The name is copied first because iSpec is moved from in the next statement, and the map key
  // must not depend on which argument is evaluated first. A second registration under one name
  // replaces the first.
  const std::string name = iSpec.name;
  Commands().insert_or_assign(name, Entry{std::move(iSpec), std::move(iRun)});
}

// ---------------------------------------------------------------- the parser
int ZelHostParse(const std::vector<std::string>& iWords, ZelHostArgs& oArgs, ZelHostCommandFn& oRun) {
  // Returns 2 when the words are refused. A return of 0 with oRun still null means that help or
  // the version was printed and there is nothing to run; oRun is set only when the whole command
  // line has passed.
  oArgs = ZelHostArgs();
  oRun = nullptr;
  // The library's lines stay off the console while the command line is checked.
  RouteConsole(&NullStream());
  std::vector<std::string> words = iWords;
  // Options of the program itself may stand before the command.
  std::string log;
  size_t first = 0;
  // "-h" and "-V" do not look like options to this test, so they end the loop and are handled
  // below as the command word.
  while (first < words.size() && LooksLikeOption(words[first])) {
    const std::string& w = words[first];
    // Leaves "--help" in place, so that the code below treats it as the command and can read a
    // command name after it.
    if (w == "--help") break;
    if (w == "--version") {
      std::cout << "zelhost " << ZelHostVersion() << std::endl;
      return 0;
    }
    if (w == "--verbose") oArgs.verbose = true;
    else if (w == "--log" && first + 1 < words.size()) log = words[++first];
    else return Refuse("", "unknown option " + w + " (zelhost --help lists the commands)");
    ++first;
  }
  if (first >= words.size()) {
    PrintUsage(std::cerr);
    return 2;
  }
  std::string name = words[first];
  if (name == "--help" || name == "-h" || name == "help") {
    // "help tpms" prints the options of that command, while "help" alone prints the list of
    // commands.
    if (first + 1 < words.size()) {
      const auto it = Commands().find(words[first + 1]);
      if (it == Commands().end()) return Refuse("", "unknown command \"" + words[first + 1] + "\"");
      PrintCommandHelp(it->second.spec, std::cout);
      return 0;
    }
    PrintUsage(std::cout);
    return 0;
  }
  if (name == "-V") {
    std::cout << "zelhost " << ZelHostVersion() << std::endl;
    return 0;
  }
  const auto entry = Commands().find(name);
  if (entry == Commands().end())
    return Refuse("", "unknown command \"" + name + "\" (zelhost --help lists the commands)");
  const ZelHostSpec& spec = entry->second.spec;
  oArgs.command = name;

  // --help anywhere after the command wins over everything else.
  for (size_t i = first + 1; i < words.size(); ++i)
    if (words[i] == "--help" || words[i] == "-h") {
      PrintCommandHelp(spec, std::cout);
      return 0;
    }

  bool endOfOptions = false;
  for (size_t i = first + 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A word is an option when a dash is followed by a letter or another dash; "-5" and a lone "-"
    // are positional. After a bare "--" each remaining word is positional.
    if (endOfOptions || !(w.size() > 1 && w[0] == '-' && (w[1] == '-' || std::isalpha(static_cast<unsigned char>(w[1]))))) {
      if (oArgs.positional.size() >= spec.positional.size())
        return Refuse(name, "unexpected word \"" + w + "\"");
      oArgs.positional.push_back(w);
      continue;
    }
    if (w == "--") {
      endOfOptions = true;
      continue;
    }
    // Only "-h" exists as a short form after the command, and the scan above has dealt with it.
    if (w[1] != '-') return Refuse(name, "unknown option " + w);
    std::string key = w.substr(2), value;
    bool inlineValue = false;
    // Only the first "=" separates, so "--name=a=b" gives the key "name" and the value "a=b".
    if (const size_t eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
      inlineValue = true;
    }
    if (key == "verbose" || key == "log") {
      if (key == "verbose") {
        if (inlineValue) return Refuse(name, "--verbose takes no value");
        oArgs.verbose = true;
      } else {
        // A next word that looks like an option is not swallowed as the file name. The form with
        // "=" skips this test, so it can name such a file.
        if (!inlineValue && (i + 1 >= words.size() || LooksLikeOption(words[i + 1])))
          return Refuse(name, "--log needs a value FILE");
        // These two options are not stored in given, so the check for repeats does not apply to
        // them; the last --log wins.
        log = inlineValue ? value : words[++i];
      }
      continue;
    }
    const ZelHostOption* option = FindOption(spec, key);
    if (!option) return Refuse(name, "unknown option --" + key);
    if (oArgs.given.count(key)) return Refuse(name, "--" + key + " is given twice");
    if (option->kind == ZelHostKind::Flag) {
      if (inlineValue) return Refuse(name, "--" + key + " takes no value");
      // The text only makes Has true.
      oArgs.given[key] = "1";
      continue;
    }
    if (!inlineValue) {
      // "--voxel --force" is reported as a missing value here, while a negative number gets
      // through to CheckValue and its range test.
      if (i + 1 >= words.size() || LooksLikeOption(words[i + 1]))
        return Refuse(name, "--" + key + " needs a value " + Placeholder(*option));
      value = words[++i];
    }
    if (const std::string why = CheckValue(*option, value); !why.empty()) return Refuse(name, why);
    oArgs.given[key] = value;
  }

  // The number of words found so far is also the index of the first missing one.
  if (oArgs.positional.size() < spec.positional.size())
    return Refuse(name, "missing " + spec.positional[oArgs.positional.size()].meta);
  for (size_t p = 0; p < spec.positional.size(); ++p)
    if (spec.positional[p].input && access(oArgs.positional[p].c_str(), R_OK) != 0)
      return Refuse(name, "cannot read \"" + oArgs.positional[p] + "\"");
  for (const ZelHostOption& o : spec.options) {
    if (o.required && !oArgs.Has(o.name)) return Refuse(name, "--" + o.name + " " + Placeholder(o) + " is required");
    if (!oArgs.Has(o.name)) {
      // Defaults are kept apart from given values, so they neither meet another option's needs nor
      // clash with its excludes. They are stored without passing CheckValue.
      if (!o.defaultText.empty()) oArgs.defaults[o.name] = o.defaultText;
      continue;
    }
    for (const std::string& n : o.needs)
      if (!oArgs.Has(n)) return Refuse(name, "--" + o.name + " is used only with --" + n);
    for (const std::string& e : o.excludes)
      if (oArgs.Has(e)) return Refuse(name, "--" + o.name + " and --" + e + " exclude each other");
  }

  // Outputs: distinct paths, reserved before any work.
  std::set<std::string> paths;
  // This comes after the other checks of the options, so most refusals happen before a file is
  // created. If a later output fails, those already reserved are held in oArgs and removed with
  // it.
  for (const ZelHostOption& o : spec.options) {
    if (o.kind != ZelHostKind::Output || !oArgs.Has(o.name)) continue;
    const std::string path = oArgs.given[o.name];
    if (!paths.insert(path).second) return Refuse(name, "two outputs name the same file \"" + path + "\"");
    std::shared_ptr<ZelHostOutput> output;
    if (const std::string why = Reserve(o.name, path, output); !why.empty()) return Refuse(name, why);
    oArgs.outputs[o.name] = output;
  }

  // The library's console lines.
  static std::ofstream sLog;
  if (!log.empty()) {
    // Appending keeps the lines of earlier runs. The log is opened last, so a command line refused
    // earlier does not create it.
    sLog.open(log, std::ios::app);
    if (!sLog) return Refuse(name, "--log: cannot write \"" + log + "\"");
    RouteConsole(&sLog);
  } else {
    // Reached only without --log: when both are given, the lines go to the file and not to stderr.
    RouteConsole(oArgs.verbose ? &std::cerr : &NullStream());
  }
  oRun = entry->second.run;
  return 0;
}

// Malloc keeps its defaults here. On the 50 mm library-road conversion, eight runs each
// alternated with the defaults: M_TOP_PAD 64 MiB cut the heaps' mprotect calls from 113 k to
// 55 and the system time by 9 % but not the wall (median 0.98x, 0.64x to 1.43x), peak +3 %;
// with M_MMAP_THRESHOLD 32 MiB and M_TRIM_THRESHOLD 256 MiB as well, 12 % fewer page faults,
// median wall 0.94x (0.76x to 1.28x), peak +6 %. The large arrays ask for huge pages where
// the library makes them.
int main(int argc, char** argv) {
  // The handlers must be in place before the parser reserves outputs. SIGABRT is included so that
  // std::terminate also removes the temporary files.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) std::signal(s, RemoveTempsAndDie);
  // Has to precede the parallel work, because the one-thread limit is meant to keep workers from
  // being started.
  PrepareForAddressSpaceCap();
  std::vector<std::string> words(argv + 1, argv + argc);
  ZelHostArgs args;
  ZelHostCommandFn run;
  const int parsed = ZelHostParse(words, args, run);
  // A null run with code 0 is the help or version case, which ends successfully here.
  if (parsed != 0 || !run) return parsed;
  const std::string name = args.command;
  int code = 1;
  try {
    code = run(args);
  } catch (ZelError* error) {
    // The library throws its errors as pointers, so this handler is separate from those for
    // standard exceptions. The description is taken before Flush is called on the error.
    std::cerr << name << ": " << ZelHostDescribeError(*error) << std::endl;
    error->Flush();
    code = 1;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand before the general
    // one for this advice to be printed.
    std::cerr << name << ": out of memory; use a coarser grid (a larger voxel) or a smaller box" << std::endl;
    code = 1;
  } catch (const std::exception& e) {
    std::cerr << name << ": failed: " << e.what() << std::endl;
    code = 1;
  } catch (...) {
    std::cerr << name << ": failed with an unknown error" << std::endl;
    code = 1;
  }
  std::cout.flush();
  // Detaches the library's channels from the stream chosen by the parser before static objects
  // such as the log file are destroyed.
  RouteConsole(nullptr);
  // Returning destroys args and with it its hold on the outputs; one that the command did not
  // commit is deleted then, whatever the code.
  return code;
}
