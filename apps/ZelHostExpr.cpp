// "expr": parses an expression text through the expression builder, prints a summary
// of its graph and its value at a point, and writes the graph text (".gv") on request.
//   zelhost expr "TEXT" --at x,y,z [--gv FILE]
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>
#include "SFDagNode.h"
#include "SFEvaluator.h"
#include "SFExpressionTokens.h"
#include "SFSWContext.h"
#include "ZelHostCommands.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelImplicitExpressionQuery.h"

namespace {

struct GraphSummary {
  size_t nodes = 0;  // distinct nodes
  size_t links = 0;  // operand links
  std::map<std::string, size_t> kinds;
  std::set<std::string> resources;
};

std::string KindName(SF::SFNodeType iType) {
  const SF::SFTokenEntry* entry = SF::SFFindTokenByCode(iType);
  std::string name = std::to_string(static_cast<int>(iType));
  if (entry) name += std::string(" '") + entry->token + "' " + entry->meaning;
  return name;
}

GraphSummary Summarize(const std::shared_ptr<SF::SFDagNode>& iRoot) {
  GraphSummary summary;
  std::vector<const SF::SFDagNode*> stack{iRoot.get()};
  std::unordered_set<const SF::SFDagNode*> seen;
  while (!stack.empty()) {
    const SF::SFDagNode* node = stack.back();
    stack.pop_back();
    if (!node || !seen.insert(node).second) continue;
    ++summary.nodes;
    ++summary.kinds[KindName(node->GetTypeTag())];
    if (!node->GetExpressionId().empty()) summary.resources.insert(node->GetExpressionId());
    for (const SF::SFDagNode* child : {node->GetLhs().get(), node->GetRhs().get()}) {
      if (!child) continue;
      ++summary.links;
      stack.push_back(child);
    }
  }
  return summary;
}

int RunExpr(const ZelHostArgs& iArgs) {
  const std::vector<double> at = iArgs.Numbers("at");
  ZelImplicitExpressionBuilder builder{SF::SFSWContext()};
  const SF::SFExpressionNodeHandle root = builder.CreateFromExistingExpression(iArgs.positional[0], nullptr);
  if (root.IsNull()) {
    std::cerr << "expr: the text does not parse" << std::endl;
    return 1;
  }
  builder.SetRoot(root);
  std::shared_ptr<ZelSFDagNodeQuery> rootQuery = builder.GetNodeQuery(root);
  std::shared_ptr<SF::SFDagNode> graph = rootQuery ? rootQuery->GetNode() : nullptr;
  std::string text;
  if (builder.Build(text) != S_OK || !graph) {
    std::cerr << "expr: the graph does not print" << std::endl;
    return 1;
  }
  const GraphSummary summary = Summarize(graph);
  std::cout << "expr: text \"" << text << "\"" << std::endl;
  std::cout << "expr: " << summary.nodes << " node(s), " << summary.links << " operand link(s), root kind "
            << KindName(graph->GetTypeTag()) << ", root height " << graph->GetHeight() << std::endl;
  for (const auto& [kind, count] : summary.kinds) std::cout << "  " << std::setw(5) << count << "  " << kind << std::endl;
  for (const std::string& id : summary.resources) std::cout << "  resource " << id << std::endl;

  int code = 0;
  const ZelMathPoint point(at[0], at[1], at[2]);
  if (std::shared_ptr<const SF::SFEvaluator> evaluator = SF::SFEvaluator::Compile(graph)) {
    ZelMathVector gradient;
    const double value = evaluator->EvaluateWithGradient(point, gradient);
    std::cout << std::setprecision(std::numeric_limits<double>::max_digits10) << "expr: value at (" << point.x << ", "
              << point.y << ", " << point.z << ") = " << value << ", gradient (" << gradient.x << ", " << gradient.y
              << ", " << gradient.z << ")" << std::endl;
  } else {
    std::cerr << "expr: the graph has no value here (an unresolved resource, or a node this engine does not evaluate)"
              << std::endl;
    code = 1;
  }

  if (iArgs.Has("gv")) {
    SF::SFExpressionPath path;
    ZelImplicitExpressionQuery query = builder.GetExpressionQuery(root, path);
    ZelHostOutput& out = iArgs.Output("gv");
    ZelUnicodeString file(out.TempPath());
    if (query.DumpGraph(file) != S_OK || !out.Commit()) {
      std::cerr << "expr: could not write the graph text to " << out.Path() << std::endl;
      return 1;
    }
    std::cout << "expr: graph text written to " << out.Path() << std::endl;
  }
  return code;
}

const ZelHostCommand kExpr(
    {"expr",
     "parse, summarise and evaluate an expression text",
     {ZelHostOpt::Numbers("at", 3, "x,y,z", "the point of the value (mm)").Required(),
      ZelHostOpt::Output("gv", {".gv"}, "write the graph as Graphviz text")},
     {{"TEXT", "the expression text, for example \"- r + q X q Y f1.1 \""}}},
    RunExpr);

}  // namespace
