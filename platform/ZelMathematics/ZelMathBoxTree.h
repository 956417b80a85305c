#pragma once
// Nearest-first search of a binary tree of axis-aligned boxes.
#include <cstddef>
#include <vector>
#include "ZelMathPoint.h"

// Squared distance from p to the box [lo, hi] (0 inside).
inline double ZelBoxSquaredDistance(const double lo[3], const double hi[3], const ZelMathPoint& p) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double v = p[k];
    const double d = v < lo[k] ? lo[k] - v : (v > hi[k] ? v - hi[k] : 0.0);
    s += d * d;
  }
  return s;
}

// Visits the leaves of the tree iNodes (root at 0; a node has children left and right, a
// leaf has left < 0) with iLeaf(node), the nearer child first: iBound(node) is a lower
// bound of what the node's leaves can give, and a node whose bound is not below iBest()
// (the best so far) is skipped. The tree is balanced, so the stack stays shallow.
template <class Node, class Bound, class Best, class Leaf>
void ZelWalkBoxTree(const std::vector<Node>& iNodes, Bound&& iBound, Best&& iBest, Leaf&& iLeaf) {
  if (iNodes.empty()) return;
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = iNodes[static_cast<size_t>(stack[--top])];
    if (iBound(node) >= iBest()) continue;
    if (node.left < 0) {
      iLeaf(node);
      continue;
    }
    const Node& l = iNodes[static_cast<size_t>(node.left)];
    const Node& r = iNodes[static_cast<size_t>(node.right)];
    // Nearer child last, so that it is visited first.
    if (iBound(l) < iBound(r)) {
      stack[top++] = node.right;
      stack[top++] = node.left;
    } else {
      stack[top++] = node.left;
      stack[top++] = node.right;
    }
  }
}
