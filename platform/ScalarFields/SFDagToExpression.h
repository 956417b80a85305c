#pragma once
// Prints a graph as expression text in prefix notation: the token of a node, its
// parameter fields, then the text of its left and of its right operand; every token
// and field is followed by one blank. A graph that shares a node prints it each time.
#include <memory>
#include <string>
#include "SFContextedObject.h"
#include "SFDagNode.h"

namespace SF {

class SFDagToExpression : public SFContextedObject {
 public:
  explicit SFDagToExpression(const SFSWContext& iContext = SFSWContext()) : SFContextedObject(iContext) {}

  // Writes the text of the graph below iRoot. iAppend appends to oText instead of
  // replacing it; iEndMark closes the text with "$". On failure oText is unchanged and
  // one diagnostic line tells why (a node without text, a missing operand, a number
  // that is not finite, a name or id that cannot stand in a text, a text too long).
  HRESULT Export(const SFDagNode& iRoot, std::string& oText, bool iAppend = false, bool iEndMark = false) const;
  HRESULT Export(const std::shared_ptr<SFDagNode>& iRoot, std::string& oText, bool iAppend = false,
                 bool iEndMark = false) const;

  // Test hook: while iStatus is negative every Export fails with it; 0 turns it off.
  static void SetExportFailureForTest(HRESULT iStatus);

  // The token and parameter fields of one node, as printed.
  static HRESULT NodeText(const SFDagNode& iNode, std::string& oText);

  // Texts longer than this are refused (a graph that shares nodes heavily grows
  // exponentially when printed).
  static constexpr size_t MaxTextSize = size_t(1) << 28;
};

}  // namespace SF
