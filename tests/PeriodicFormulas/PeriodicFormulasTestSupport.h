#pragma once
// Helpers of the periodic-formula, composition, offset and canonical-shape tests.
#include <gtest/gtest.h>
#include "ZelTestCapture.h"
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFDagToExpression.h"
#include "SFEvaluator.h"
#include "SFResourceResolver.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxVersionDefinition.h"

namespace pftest {

using Handle = SF::SFExpressionNodeHandle;

using zeltest::CaptureLines;

inline bool StartsWith(const std::string& iText, const std::string& iPart) { return iText.rfind(iPart, 0) == 0; }
inline bool EndsWith(const std::string& iText, const std::string& iPart) {
  return iText.size() >= iPart.size() && iText.compare(iText.size() - iPart.size(), iPart.size(), iPart) == 0;
}
inline bool Contains(const std::string& iText, const std::string& iPart) { return iText.find(iPart) != std::string::npos; }

inline std::shared_ptr<SF::SFDagNode> NodeOf(ZelImplicitExpressionBuilder& ioBuilder, const Handle& iHandle) {
  std::shared_ptr<ZelSFDagNodeQuery> query = ioBuilder.GetNodeQuery(iHandle);
  return query ? query->GetNode() : nullptr;
}

// The text of a handle, made the builder's root.
inline std::string Text(ZelImplicitExpressionBuilder& ioBuilder, const Handle& iRoot) {
  ioBuilder.SetRoot(iRoot);
  std::string text;
  EXPECT_EQ(S_OK, ioBuilder.Build(text));
  return text;
}

// The field of an expression text, through the parser and the engine's evaluator.
inline std::shared_ptr<const SF::SFEvaluator> CompileText(const std::string& iText,
                                                           SF::SFResourceResolver* iResolver = nullptr) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, iResolver);
  EXPECT_TRUE(root) << iText;
  if (!root) return nullptr;
  std::shared_ptr<const SF::SFEvaluator> evaluator = SF::SFEvaluator::Compile(root);
  EXPECT_TRUE(evaluator) << iText;
  return evaluator;
}

inline double EvalText(const std::string& iText, const ZelMathPoint& iPoint, SF::SFResourceResolver* iResolver = nullptr) {
  std::shared_ptr<const SF::SFEvaluator> evaluator = CompileText(iText, iResolver);
  return evaluator ? evaluator->Evaluate(iPoint) : std::nan("");
}

// The field of a handle, printed and evaluated as its text.
inline double Eval(ZelImplicitExpressionBuilder& ioBuilder, const Handle& iRoot, const ZelMathPoint& iPoint) {
  return EvalText(Text(ioBuilder, iRoot), iPoint);
}

// The distinct nodes of a graph.
inline std::set<const SF::SFDagNode*> Nodes(const std::shared_ptr<SF::SFDagNode>& iRoot) {
  std::set<const SF::SFDagNode*> seen;
  std::vector<const SF::SFDagNode*> stack{iRoot.get()};
  while (!stack.empty()) {
    const SF::SFDagNode* node = stack.back();
    stack.pop_back();
    if (!node || !seen.insert(node).second) continue;
    stack.push_back(node->GetLhs().get());
    stack.push_back(node->GetRhs().get());
  }
  return seen;
}

// How many distinct nodes of each kind a graph holds.
inline std::map<SF::SFNodeType, int> KindCounts(const std::shared_ptr<SF::SFDagNode>& iRoot) {
  std::map<SF::SFNodeType, int> counts;
  for (const SF::SFDagNode* node : Nodes(iRoot)) ++counts[node->GetTypeTag()];
  return counts;
}

// Resolves registered ids to resources whose field is a graph given as text.
class TextResolver : public SF::SFResourceResolver {
 public:
  void Register(const std::string& iId, const std::string& iFieldText) {
    auto resource = std::make_shared<SF::ResourceToSF>();
    EXPECT_EQ(S_OK, resource->SetExpressionId(iId));
    resource->SetMemoizedDag(SF::SFDagFromExpression::BuildFromExpression(iFieldText, nullptr));
    _map[iId] = resource;
  }
  std::shared_ptr<SF::ResourceToSF> FindOverload(const std::string& iId) override {
    auto it = _map.find(iId);
    return it == _map.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<SF::ResourceToSF>> _map;
};

// Restores the platform's test hooks after each test: version definitions and
// debugging availability.
class PlatformHooksTest : public testing::Test {
 protected:
  void TearDown() override {
    ZelNoxVersionResetForTest();
    ZelNoxSetDebugAvailableForTest(-1);
  }
};

}  // namespace pftest
