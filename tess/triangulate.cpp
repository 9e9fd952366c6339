// The advancing-front pass. It always works on the lowest live edge and
// takes the first vertex, in list order, that forms with it a triangle
// inside the region, containing no other vertex, crossing no listed edge and
// not made before. After each triangle the sweep starts again at the bottom.
#include "geom/predicates.h"
#include "tess/containment_box.h"
#include "tess/indexed_pass.h"
#include "tess/small_pass.h"
#include "tess/ttri.h"

namespace {

edge_t* first_live(edge_t* e) {
  while (e != nullptr && e->refs == 0) e = e->next;
  return e;
}

}  // namespace

// Does a listed vertex other than the corners lie inside the candidate
// triangle? The box's lower bound is the base edge's lower end, unrounded.
bool TTRI::VertexInsideCandidate(int i0, int i1, int w) const {
  const ContainmentBox box = containment_box(points[i0], points[i1], points[w]);
  for (const vertex_t* t = vert_list; t != nullptr; t = t->next) {
    const double tx = t->pt->x;
    const double ty = t->pt->y;
    if (!(ty <= box.ymax)) return false;
    if (t->index == i0 || t->index == i1 || t->index == w || t->refs == 0) continue;
    if (!(ty >= box.ymin)) continue;
    if (!(box.xmin < tx && tx < box.xmax)) continue;
    if (pnpoly(3, cand, tx, ty) != 0) return true;
  }
  return false;
}

// Unlinks the retired edges lying wholly below y0; retired edges reaching y0
// stay listed as obstacles for the crossing test.
void TTRI::UnlinkRetiredBelow(double y0) {
  edge_t* e = edge_list;
  while (e != nullptr && !(e->p0->y > y0)) {
    edge_t* next = e->next;
    if (e->refs == 0 && e->p1->y < y0) RemoveE(e, true);
    e = next;
  }
}

int TTRI::_Triangulate(unsigned int* out_count) {
  // Loading leaves vertex back links unset, and retiring an edge can take
  // vertices out of the list through them.
  RestorePrevP();
  RestorePrevE();
  if (IndexedPass* pass = IndexedPassForLists()) return pass->Sweep(*this, out_count);
  if (SmallPass* pass = SmallPassForLists()) return pass->Sweep(*this, out_count);
  return SweepLiteral(out_count);
}

// The literal sweep starts at the lowest live edge and walks the candidates
// from the head, which is where any sweep stands whenever no step is half
// done, so the indexed pass can hand the rest of a sweep over to it.
int TTRI::SweepLiteral(unsigned int* out_count) {
  edge_t* e = first_live(edge_list);
  while (e != nullptr) {
    const int i0 = e->i0;
    const int i1 = e->i1;
    vertex_t* accepted = nullptr;
    for (vertex_t* v = vert_list; v != nullptr; v = v->next) {
      const int w = v->index;
      if (v->refs == 0 || w == i0 || w == i1) continue;
      cand[0] = e->p0;
      cand[1] = e->p1;
      cand[2] = v->pt;
      if (!ScanCheck(i0, i1, w)) continue;
      if (VertexInsideCandidate(i0, i1, w)) continue;
      if (IsIntersectE(i0, w, i1)) continue;
      if (IsIntersectE(i1, w, i0)) continue;
      if (IsT(i0, i1, w)) continue;
      accepted = v;
      break;
    }

    if (accepted == nullptr) {
      // No vertex fits: the region beside e stays uncovered.
      RemoveE(e, false);
      e = first_live(e->next);
      continue;
    }

    const int w = accepted->index;
    if (!InsertE(i0, w)) return K5_OUT_OF_MEMORY;
    if (!InsertE(i1, w)) return K5_OUT_OF_MEMORY;
    RemoveE(e, false);
    if (NewT(i0, i1, w) == nullptr) return K5_OUT_OF_MEMORY;
    UnlinkRetiredBelow(points[i0].y);
    e = first_live(edge_list);
  }
  *out_count = static_cast<unsigned int>(tri_count);
  return K5_OK;
}
