#pragma once
// Helpers shared by the expression-model tests.
#include <gtest/gtest.h>
#include "ZelTestCapture.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFExecutionInfos.h"
#include "SFResourceResolver.h"
#include "ZelImplicitExpressionQuery.h"

// Reaches the private constructors and the root of a query, as the body query does.
struct ZelImplicitExpressionQueryTestAccess {
  static ZelImplicitExpressionQuery WithResolver(const std::string& iText,
                                                 std::shared_ptr<SF::SFResourceResolver> iResolver) {
    return ZelImplicitExpressionQuery(iText, std::move(iResolver));
  }
  static ZelImplicitExpressionQuery OverGraph(std::shared_ptr<SF::SFDagNode> iRoot) {
    return ZelImplicitExpressionQuery(std::move(iRoot));
  }
  static std::shared_ptr<SF::SFDagNode> Root(ZelImplicitExpressionQuery& ioQuery) { return ioQuery.GetRoot(); }
};

namespace exprtest {

using zeltest::CaptureLines;

inline bool Contains(const std::string& iLine, const std::string& iPart) { return iLine.find(iPart) != std::string::npos; }

// A source node of class T as a resolver builds it: with an info pointing at iRef.
template <class T>
std::shared_ptr<SF::ResourceToSF> SourceWithRef(void* iRef) {
  auto node = std::make_shared<SFNodeWithExecutionInfos<T>>(T());
  node->AddInfo(std::make_shared<SF::ResourceToSFExecutionInfo>(iRef));
  return node;
}

// Resolves registered ids to the registered nodes (as overloads); its resource-creation
// operation calls the maker registered for the id and counts its calls.
class MapResolver : public SF::SFResourceResolver {
 public:
  void Register(const std::string& iId, std::shared_ptr<SF::ResourceToSF> iResource) {
    _map[iId] = std::move(iResource);
  }
  void RegisterMaker(const std::string& iId, std::function<SF::ResourceToSF*()> iMaker) {
    _makers[iId] = std::move(iMaker);
  }
  std::shared_ptr<SF::ResourceToSF> FindOverload(const std::string& iId) override {
    auto it = _map.find(iId);
    return it == _map.end() ? nullptr : it->second;
  }
  SF::ResourceToSF* CreateResourceToSF(const std::string& iId, SF::ResolutionMode iMode) override {
    ++calls;
    lastMode = iMode;
    auto it = _makers.find(iId);
    return it == _makers.end() ? nullptr : it->second();
  }
  int calls = 0;
  int lastMode = -1;

 private:
  std::map<std::string, std::shared_ptr<SF::ResourceToSF>> _map;
  std::map<std::string, std::function<SF::ResourceToSF*()>> _makers;
};

}  // namespace exprtest
