#pragma once
// Evaluation of a graph. Compile turns the graph into a flat tape (SFTapeCompiler: shared
// parts once, constants folded into the operations that use them); the tape is evaluated over
// blocks of points in single or double precision with vectorised functions, and
// grids and point lists are spread over all cores.
//
// Field meanings (see README.md): union min, intersection max, Not -a, WithOut
// max(a, -b); offsets in length units, D being the distance to the zero set of the
// offset field (the nearest point's near it, first order and bounded far from it); transforms
// map the point at which their operand is evaluated. Resource nodes evaluate through
// the graph or the SFFieldSource attached to them; an unresolved resource is an error.
#include <cstddef>
#include <memory>
#include <string>
#include "SFDagNode.h"
#include "ZelMathPoint.h"

namespace SF {

class SFModelContext;
struct SFCompiledTape;

// Scratch of one evaluator for one thread.
class SFEvaluationContext {
 public:
  ~SFEvaluationContext();
  SFEvaluationContext(const SFEvaluationContext&) = delete;
  SFEvaluationContext& operator=(const SFEvaluationContext&) = delete;

 private:
  friend class SFEvaluator;
  struct Impl;
  SFEvaluationContext(const SFCompiledTape& iTape, double iBound);
  std::unique_ptr<Impl> _impl;
};

class SFEvaluator {
 public:
  // Null with one diagnostic line when the graph has a node without a value here
  // (an unresolved resource, a pair node outside an asymmetric wall, a transform that
  // needs a mapping source, a transform that cannot be inverted, a bad varying
  // parameter, offsets nested deeper than SFMaxOffsetNesting). With a model context,
  // the graph is made ready in it first.
  static std::shared_ptr<const SFEvaluator> Compile(const std::shared_ptr<SFDagNode>& iRoot,
                                                    const SFModelContext* iContext = nullptr);
  ~SFEvaluator();

  // Scratch for one thread; reuse it for repeated small evaluations.
  std::unique_ptr<SFEvaluationContext> NewContext() const;
  // Scratch for rendering a grid meshed at 0: the block values are exact within iBand
  // of 0; farther, an offset whose value reaches the result only through min, max and
  // negation may stop at a bound, so the value there is only beyond iBand on the right
  // side. Point values (Evaluate, EvaluatePoints, gradients) are always exact.
  std::unique_ptr<SFEvaluationContext> NewRenderContext(double iBand) const;

  double Evaluate(const ZelMathPoint& iPoint) const;
  double Evaluate(const ZelMathPoint& iPoint, SFEvaluationContext& ioContext) const;
  // Value and gradient (forward mode through the tape).
  double EvaluateWithGradient(const ZelMathPoint& iPoint, ZelMathVector& oGradient) const;
  double EvaluateWithGradient(const ZelMathPoint& iPoint, ZelMathVector& oGradient, SFEvaluationContext& ioContext) const;
  // Values at n points given as three coordinate arrays, on the calling thread.
  void EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ, double* oValues,
                     SFEvaluationContext& ioContext) const;
  void EvaluateBlock(size_t iCount, const float* iX, const float* iY, const float* iZ, float* oValues,
                     SFEvaluationContext& ioContext) const;
  // Values at n points given as x y z triples, on up to iMaxThreads cores (0: all).
  HRESULT EvaluatePoints(size_t iCount, const double* iXYZ, double* oValues, int iMaxThreads = 0) const;
  // Values at origin + (i, j, k) * step for i < nx, j < ny, k < nz, stored at
  // (k * ny + j) * nx + i, on up to iMaxThreads cores (0: all).
  HRESULT RenderGrid(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, float* oValues,
                     int iMaxThreads = 0) const;
  HRESULT RenderGrid(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, double* oValues,
                     int iMaxThreads = 0) const;

  size_t GetInstructionCount() const;
  // The compiled tape (SFTapeCompiler.h), which the interval evaluator can read too.
  std::shared_ptr<const SFCompiledTape> GetTape() const;

  // Name of the instruction set the interpreters use ("avx512", "avx2", "sse2").
  static std::string GetInstructionSetName();
  // Test hook: 0 chooses the best set of the processor, 1 sse2, 2 avx2, 3 avx512.
  // False (and no change) when the set is not available.
  static bool SetInstructionSetForTest(int iSet);

 private:
  explicit SFEvaluator(std::shared_ptr<const SFCompiledTape> iTape);
  template <class T>
  void Block(size_t iCount, const T* iX, const T* iY, const T* iZ, T* oValues, SFEvaluationContext& ioContext) const;
  template <class T>
  HRESULT Render(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, T* oValues, int iMaxThreads) const;

  std::shared_ptr<const SFCompiledTape> _tape;
};

inline constexpr int SFMaxOffsetNesting = 32;

// The constant distance an offset node moves its field by (0 for other nodes and for
// offsets that vary): the offsets around a field widen the band where its distance is
// the nearest point's.
double SFOffsetReach(const SFDagNode& iNode);

// The value of the graph at a point, or E_FAIL with one diagnostic line when it has none.
HRESULT SFEvaluate(const std::shared_ptr<SFDagNode>& iRoot, const ZelMathPoint& iPoint, double& oValue,
                   const SFModelContext* iContext = nullptr);

}  // namespace SF
