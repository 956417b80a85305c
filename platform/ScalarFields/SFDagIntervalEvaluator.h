#pragma once
// Interval evaluation of an expression graph over axis-aligned boxes: an enclosure of
// every value that the engine's tape (SFEvaluator) computes at a point of the box, in
// single or double precision. It interprets the tape itself (SFTapeCompiler), with
// interval arithmetic in place of each instruction. The rounding of each operation and the error bounds of
// the vector functions are part of the enclosure, and so is each place where the tape
// may give no number (the enclosure then says so). Node kinds that cannot be bounded
// (field sources, mapping transforms) give an unbounded enclosure, so that nothing is
// concluded from them.
//
// Offsets (39, 42, 45, 48) follow the tape's distance D(f): D is f / |grad f| outside
// the nearest-point band, and there it is bounded from the enclosures of f and of its
// gradient (forward mode in intervals); inside the band D has the sign of f and at most
// the tape's bound on |D|.
#include <cstddef>
#include <limits>
#include <memory>
#include "SFDagNode.h"
#include "ZelMathPoint.h"

namespace SF {

// The values over a box lie in [lo, hi]; some may be no number unless !mayBeNaN.
struct SFInterval {
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  bool mayBeNaN = true;

  // Every value is a number greater than iValue.
  bool IsAbove(double iValue) const { return !mayBeNaN && lo > iValue; }
  // Every value is a number less than iValue.
  bool IsBelow(double iValue) const { return !mayBeNaN && hi < iValue; }
};

struct SFCompiledTape;
struct SFIntervalProgram;
struct SFIntervalWorkspace;
class SFEvaluator;

class SFDagIntervalEvaluator {
 public:
  // Registers of one evaluation; one per thread.
  class Scratch {
   public:
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

   private:
    friend class SFDagIntervalEvaluator;
    explicit Scratch(const SFIntervalProgram& iProgram);
    std::unique_ptr<SFIntervalWorkspace> _workspace;
  };

  // Null with one diagnostic line for a null graph, a missing operand or a cycle.
  // Resources are followed through their graphs, so a graph that needs a model context
  // is made ready before (the tape's Compile with a context does it); nodes the tape
  // cannot evaluate, and offsets nested deeper than it allows, are unbounded.
  static std::shared_ptr<const SFDagIntervalEvaluator> Compile(const std::shared_ptr<SFDagNode>& iRoot);
  // The enclosure of the very tape iEvaluator runs (no second compile).
  static std::shared_ptr<const SFDagIntervalEvaluator> ForTape(const SFEvaluator& iEvaluator);
  ~SFDagIntervalEvaluator();

  std::unique_ptr<Scratch> NewScratch() const;

  // The enclosure over the box [iLow, iHigh]. A box that is empty or not finite gets
  // the unbounded enclosure.
  SFInterval Evaluate(const ZelMathPoint& iLow, const ZelMathPoint& iHigh, Scratch& ioScratch) const;
  SFInterval Evaluate(const ZelMathPoint& iLow, const ZelMathPoint& iHigh) const;

  size_t GetInstructionCount() const;

 private:
  explicit SFDagIntervalEvaluator(std::shared_ptr<const SFCompiledTape> iTape);
  std::shared_ptr<const SFCompiledTape> _tape;
  std::unique_ptr<SFIntervalProgram> _program;
};

}  // namespace SF
