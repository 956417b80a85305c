#pragma once
// The host program's commands and its one argument parser.
//
// A command registers itself with a static ZelHostCommand: a name, a one-line summary,
// its positional arguments and a table of options. The parser checks the whole command
// line against the table before the command runs (unknown or repeated options, stray
// words, missing or malformed values, numbers out of range, unknown extensions, output
// folders that cannot be written) and refuses with exit code 2 and one line on stderr.
// The command's function then reads complete, valid values, defaults filled in:
//
//   int RunFoo(const ZelHostArgs& iArgs) {
//     const double t = iArgs.Number("thickness");          // finite and in range
//     const std::vector<double> box = iArgs.Numbers("box");  // exactly three
//     ...                                                    // the work; results on stdout
//     if (iArgs.Has("mesh")) {                               // given on the command line
//       ZelHostOutput& out = iArgs.Output("mesh");           // reserved before the work
//       if (Write(out.TempPath()) < 0 || !out.Commit()) return 1;  // renamed whole
//     }
//     return 0;
//   }
//   const ZelHostCommand kFoo(
//       {"foo", "what it makes, in one line",
//        {ZelHostOpt::Choice("type", ZelHostTPMSTypeNames(), "the surface type", "gyroid"),
//         ZelHostOpt::Numbers("box", 3, "X,Y,Z", "the box sides (mm)", "20,20,20").Above(0),
//         ZelHostOpt::Number("thickness", "T", "the wall thickness (mm)", "0.5").Above(0),
//         ZelHostOpt::Output("mesh", {".stl", ".obj"}, "write the closed mesh"),
//         ZelHostOpt::Flag("wrap", "wrap the pattern around the z axis")},
//        {/* positional arguments: {"FILE", "the record", true (an existing file)} */}},
//       RunFoo);
//
// Options: Flag, Number, Integer, Numbers (a fixed count, or .Group(k) for a multiple of
// k), Choice, Text (.Check(fn) for a custom test), Input (an existing file), Output (a
// file written through a temporary name). Modifiers: .Above/.AtLeast/.Below/.AtMost for
// ranges, .Required(), .Needs("other"), .Excludes("other"). Every command also takes
// --help, --verbose (the library's console lines on stderr; they are dropped otherwise)
// and --log FILE (those lines appended to FILE).
// Exit codes: 0 done, 1 the work failed (one line on stderr), 2 the command line is
// refused. Errors go to stderr, results to stdout. Exceptions that leave a command
// (ZelError*, std::bad_alloc, std::exception) become one line on stderr and exit 1;
// outputs not committed are removed, also on SIGINT, SIGTERM and SIGHUP.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class ZelHostKind { Flag, Number, Integer, Numbers, Choice, Text, Input, Output };

struct ZelHostOption {
  std::string name;        // without the leading "--"
  ZelHostKind kind = ZelHostKind::Flag;
  std::string meta;        // the value's placeholder in the usage ("X,Y,Z", "FILE")
  std::string help;
  std::string defaultText; // used when the option is absent; empty: no default
  size_t count = 1;        // Numbers: how many (0 with group: any multiple of group)
  size_t group = 0;
  double low = 0, high = 0;
  bool hasLow = false, lowOpen = false, hasHigh = false, highOpen = false;
  std::vector<std::string> choices;     // Choice: the accepted names; Output: extensions
  std::function<std::string(const std::string&)> check;  // Text: "" or why it is refused
  bool required = false;
  std::vector<std::string> needs, excludes;

  ZelHostOption& Above(double iLow) { return SetLow(iLow, true); }
  ZelHostOption& AtLeast(double iLow) { return SetLow(iLow, false); }
  ZelHostOption& Below(double iHigh) { return SetHigh(iHigh, true); }
  ZelHostOption& AtMost(double iHigh) { return SetHigh(iHigh, false); }
  ZelHostOption& Required() { required = true; return *this; }
  ZelHostOption& Needs(const std::string& iOther) { needs.push_back(iOther); return *this; }
  ZelHostOption& Excludes(const std::string& iOther) { excludes.push_back(iOther); return *this; }
  ZelHostOption& Group(size_t iGroup) { group = iGroup; count = 0; return *this; }
  ZelHostOption& Check(std::function<std::string(const std::string&)> iCheck) { check = std::move(iCheck); return *this; }

 private:
  ZelHostOption& SetLow(double v, bool open) { low = v; hasLow = true; lowOpen = open; return *this; }
  ZelHostOption& SetHigh(double v, bool open) { high = v; hasHigh = true; highOpen = open; return *this; }
};

namespace ZelHostOpt {
ZelHostOption Flag(const std::string& iName, const std::string& iHelp);
ZelHostOption Number(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                     const std::string& iDefault = "");
ZelHostOption Integer(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                      const std::string& iDefault = "");
ZelHostOption Numbers(const std::string& iName, size_t iCount, const std::string& iMeta, const std::string& iHelp,
                      const std::string& iDefault = "");
ZelHostOption Choice(const std::string& iName, const std::vector<std::string>& iNames, const std::string& iHelp,
                     const std::string& iDefault = "");
ZelHostOption Text(const std::string& iName, const std::string& iMeta, const std::string& iHelp,
                   const std::string& iDefault = "");
ZelHostOption Input(const std::string& iName, const std::string& iHelp);
// iExtensions: the accepted endings (".stl"), compared without case; empty: any name.
ZelHostOption Output(const std::string& iName, const std::vector<std::string>& iExtensions, const std::string& iHelp);
}  // namespace ZelHostOpt

struct ZelHostPositional {
  ZelHostPositional(std::string iMeta, std::string iHelp, bool iInput = false)
      : meta(std::move(iMeta)), help(std::move(iHelp)), input(iInput) {}
  std::string meta;   // "FILE"
  std::string help;
  bool input = false; // an existing, readable file
};

// A file the command writes: reserved under a temporary name in the target's folder when
// the command line is checked, renamed to the target by Commit, removed otherwise.
class ZelHostOutput {
 public:
  ZelHostOutput(std::string iPath, std::string iTemp);
  ~ZelHostOutput();
  ZelHostOutput(const ZelHostOutput&) = delete;
  ZelHostOutput& operator=(const ZelHostOutput&) = delete;
  const std::string& Path() const { return _path; }
  const std::string& TempPath() const { return _temp; }
  // Lowercase extension of the target (".stl"); empty when none.
  std::string Extension() const;
  // Renames the written temporary file to the target; false (after a line on stderr)
  // when it cannot, or when nothing was written.
  bool Commit();

 private:
  std::string _path, _temp;
  bool _committed = false;
};

struct ZelHostSpec {
  ZelHostSpec(std::string iName, std::string iSummary, std::vector<ZelHostOption> iOptions = {},
              std::vector<ZelHostPositional> iPositional = {}, std::string iDetails = {})
      : name(std::move(iName)),
        summary(std::move(iSummary)),
        options(std::move(iOptions)),
        positional(std::move(iPositional)),
        details(std::move(iDetails)) {}
  std::string name;
  std::string summary;
  std::vector<ZelHostOption> options;
  std::vector<ZelHostPositional> positional;
  std::string details;  // more lines for "CMD --help"
};

class ZelHostArgs {
 public:
  std::string command;
  std::vector<std::string> positional;
  bool verbose = false;

  // Given on the command line (a default does not count).
  bool Has(const std::string& iName) const;
  // The value text, or the default, or "".
  std::string Get(const std::string& iName) const;
  double Number(const std::string& iName) const;
  long Integer(const std::string& iName) const;
  std::vector<double> Numbers(const std::string& iName) const;
  // The reserved output of a given Output option.
  ZelHostOutput& Output(const std::string& iName) const;

  // Filled by the parser.
  std::map<std::string, std::string> given;
  std::map<std::string, std::string> defaults;
  std::map<std::string, std::shared_ptr<ZelHostOutput>> outputs;
};

using ZelHostCommandFn = std::function<int(const ZelHostArgs&)>;

struct ZelHostCommand {
  ZelHostCommand(ZelHostSpec iSpec, ZelHostCommandFn iRun);
};

// The command line after the program name, checked against the registered commands.
// 0 with oArgs filled (oRun set) to run; otherwise the exit code, after printing help or
// the refusal.
int ZelHostParse(const std::vector<std::string>& iWords, ZelHostArgs& oArgs, ZelHostCommandFn& oRun);

// The library's version text ("0.4.0").
const char* ZelHostVersion();
