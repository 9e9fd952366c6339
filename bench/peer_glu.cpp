// The GLU sweep tesselator: odd winding, and an edge-flag callback so that
// it hands out plain triangles instead of fans and strips. It needs no GL
// context.
#include <GL/glu.h>

#include <deque>

#include "bench/peer.h"

namespace polytess::bench {

namespace {

class GluPeer final : public Peer {
 public:
  GluPeer() : tess_(gluNewTess()) {
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess_, 0, 0, 1);
    gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&on_edge_flag));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&on_vertex));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&on_combine));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&on_error));
  }
  ~GluPeer() override { gluDeleteTess(tess_); }
  GluPeer(const GluPeer&) = delete;
  GluPeer& operator=(const GluPeer&) = delete;

  std::string_view name() const override { return "glu"; }

  // GLU keeps pointers to the vertices until the polygon ends, and wants
  // them in three dimensions.
  void prepare(const Polygon& polygon) override {
    input_.clear();
    for (const auto& p : polygon.points) input_.push_back({p.x, p.y, 0});
  }

  bool tesselate(const Polygon& polygon) override {
    corners_.clear();
    made_.clear();
    failed_ = false;
    gluTessBeginPolygon(tess_, this);
    const GLdouble* vertex = input_.data()->data();
    for (unsigned int count : polygon.counts) {
      gluTessBeginContour(tess_);
      for (unsigned int i = 0; i < count; ++i, vertex += 3) {
        gluTessVertex(tess_, const_cast<GLdouble*>(vertex), const_cast<GLdouble*>(vertex));
      }
      gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);
    return !failed_ && corners_.size() % 3 == 0;
  }

  size_t triangles() const override { return corners_.size() / 3; }

  double covered_area(const Polygon&) const override {
    double sum = 0;
    for (size_t i = 0; i + 2 < corners_.size(); i += 3) {
      sum += triangle_area(corners_[i], corners_[i + 1], corners_[i + 2]);
    }
    return sum;
  }

 private:
  using Callback = void (*)();
  using Vertex = std::array<GLdouble, 3>;

  static void on_edge_flag(GLboolean, void*) {}

  static void on_vertex(void* vertex, void* self) {
    const auto* v = static_cast<const GLdouble*>(vertex);
    static_cast<GluPeer*>(self)->corners_.push_back({v[0], v[1]});
  }

  // New vertices where edges cross; they live until the next call.
  static void on_combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* self) {
    auto& made = static_cast<GluPeer*>(self)->made_;
    made.push_back({coords[0], coords[1], coords[2]});
    *out = made.back().data();
  }

  static void on_error(GLenum, void* self) { static_cast<GluPeer*>(self)->failed_ = true; }

  GLUtesselator* tess_;
  std::vector<Vertex> input_;
  std::deque<Vertex> made_;
  std::vector<_point2d> corners_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Peer> make_glu() { return std::make_unique<GluPeer>(); }

}  // namespace polytess::bench
