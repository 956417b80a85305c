#pragma once
// The one compiler of expression graphs to tapes. Every evaluator of a graph reads the
// tape it gives: the point and gradient interpreters (SFEvaluator, SFTapeExec.inc) and
// the interval interpreter (SFDagIntervalEvaluator), so that their instructions, slots,
// constants, offsets and their bands, and the closing of sub-domains are one.
//
// The compiler walks the graph once per coordinate frame (shared parts are emitted
// once), folds a constant operand of + - * into the operation, fuses the sine and the
// cosine of one operand, compiles the field of each offset into a tape of its own and
// maps virtual registers to reused slots.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "SFTapeTypes.h"

namespace SF {

class SFDagNode;
class SFFieldSource;

// A tape and the data its instructions refer to. Finalize() points the view (what the
// interpreters read) at the arrays; a finalized tape is not changed any more.
struct SFCompiledTape {
  std::vector<tape::Instr> code;
  std::vector<tape::AffineData> affine;
  std::vector<tape::CylinderData> cylinder;
  std::vector<tape::PatternData> pattern;
  std::vector<tape::VaryingData> varying;
  std::vector<std::array<std::vector<double>, 3>> varyingArrays;  // t, v, slope
  std::vector<tape::OffsetData> offset;
  std::vector<std::unique_ptr<SFCompiledTape>> fields;  // one per offset, in its own coordinates
  std::vector<tape::SourceData> source;
  std::vector<std::shared_ptr<SFFieldSource>> sourceOwners;
  int32_t slotCount = 3;  // slots 0, 1, 2 are the coordinates
  int32_t result = 0;
  tape::TapeView view{};

  void Finalize();
  size_t InstructionCount() const;
};

class SFTapeCompiler {
 public:
  enum class Mode {
    // Every node must have a value at every point; a node without one fails the compile.
    Values,
    // For enclosures: a node without a value becomes one OpUnbounded instruction; the
    // rest (field sources included) is compiled as for values.
    Bounds
  };

  // The finalized tape, or null with the reason in oError (a null graph, a missing
  // operand, a cycle, and in Values mode a node without a value).
  static std::unique_ptr<SFCompiledTape> Compile(const SFDagNode* iRoot, Mode iMode, std::string& oError);
};

}  // namespace SF
