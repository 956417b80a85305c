#pragma once
// A value as the skeleton chain's console lines print it (its stream form).
#include <sstream>
#include <string>

namespace ZelSkeletonText {

template <class T>
std::string Text(const T& iValue) {
  std::ostringstream s;
  s << iValue;
  return s.str();
}

}  // namespace ZelSkeletonText
