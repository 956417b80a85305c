#pragma once
// What the link record of an interface does with its object when the last interface
// linked to it goes away.
enum ZelNoxItfDestrBehavior : int {
  ZelNoxItfDestrKeepObject = 0,    // the object belongs to someone else
  ZelNoxItfDestrDeleteObject = 1,  // the interfaces own the object: it is handed back for deletion
};
