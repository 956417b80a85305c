#pragma once
// A position over the faces of a polyhedral body, from 1: at its end past the face count
// or for a null body; its current face is null there.
#include "ZelPolyBody.h"

class ZelPtrListCursor {
 public:
  explicit ZelPtrListCursor(const ZelPolyBody* iBody) : _body(iBody) {}
  bool IsAtEnd() const { return !_body || _position > _body->GetFaceCount(); }
  ZelPolyFace* Current() const { return IsAtEnd() ? nullptr : _body->GetFace(_position - 1); }
  int GetPosition() const { return _position; }
  void Next() {
    if (!IsAtEnd()) ++_position;
  }

 private:
  const ZelPolyBody* _body;
  int _position = 1;
};
