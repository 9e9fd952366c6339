// The triangle list: the output, newest first, each record 21 packed bytes.
// Records are only ever pushed at the head and never changed afterwards.
#include "geom/predicates.h"
#include "tess/ttri.h"

k5_TRIANGLE* TTRI::_NewT(int a, int b, int c) {
  auto* t = static_cast<k5_TRIANGLE*>(AllocRecord(sizeof(k5_TRIANGLE)));
  if (t == nullptr) return nullptr;
  t->a = a;
  t->b = b;
  t->c = c;
  t->next = tri_list;
  tri_list = t;
  ++tri_count;
  return t;
}

// Exchanging the first and third index negates the determinant, so every
// recorded triangle turns like the outer contour.
k5_TRIANGLE* TTRI::NewT(int a, int b, int c) {
  if (determinant(a, b, c, points) == winding) return _NewT(a, b, c);
  return _NewT(c, b, a);
}

bool TTRI::IsT(int a, int b, int c) const {
  for (const k5_TRIANGLE* t = tri_list; t != nullptr; t = t->next) {
    const int ta = t->a, tb = t->b, tc = t->c;
    if ((a == ta || a == tb || a == tc) && (b == ta || b == tb || b == tc) &&
        (c == ta || c == tb || c == tc)) {
      return true;
    }
  }
  return false;
}
