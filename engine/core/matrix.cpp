// The 2x3 matrix of the graphics state: classes, inverse and point transforms.
#include "engine/core/engine.h"

namespace immd {
namespace {

// Sorts matrices into classes by which elements are zero or one, so that points and vectors go
// through the cheapest formula that fits. DeriveMatrix drives it: it classifies, inverts, fills
// the metric and then picks a function pair, where the P function adds the translation and the V
// function leaves it out.
FPoint P3(const MatrixBlock& m, float x, float y) { return {x + m.tx, y + m.ty}; }
FPoint V3(const MatrixBlock&, float x, float y) { return {x, y}; }
FPoint P2(const MatrixBlock& m, float x, float y) { return {m.tx - x, m.ty - y}; }
FPoint V2(const MatrixBlock&, float x, float y) { return {-x, -y}; }
FPoint P1(const MatrixBlock& m, float x, float y) { return {m.a * x + m.tx, m.d * y + m.ty}; }
FPoint V1(const MatrixBlock& m, float x, float y) { return {m.a * x, m.d * y}; }
FPoint PM3(const MatrixBlock& m, float x, float y) { return {m.tx - y, m.ty + x}; }
FPoint VM3(const MatrixBlock&, float x, float y) { return {-y, x}; }
FPoint PM2(const MatrixBlock& m, float x, float y) { return {y + m.tx, m.ty - x}; }
FPoint VM2(const MatrixBlock&, float x, float y) { return {y, -x}; }
FPoint PM1(const MatrixBlock& m, float x, float y) { return {m.c * y + m.tx, m.b * x + m.ty}; }
FPoint VM1(const MatrixBlock& m, float x, float y) { return {m.c * y, m.b * x}; }
FPoint P0(const MatrixBlock& m, float x, float y) {
  return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}
FPoint V0(const MatrixBlock& m, float x, float y) { return {m.a * x + m.c * y, m.b * x + m.d * y}; }

}  // namespace

int32_t ClassifyMatrix(float a, float b, float c, float d) {
  if (b == 0.0f && c == 0.0f) {
    if (a == 1.0f && d == 1.0f) return 3;
    if (a == -1.0f && d == -1.0f) return 2;
    return 1;
  }
  if (a == 0.0f && d == 0.0f) {
    if (b == 1.0f && c == -1.0f) return -3;
    if (b == -1.0f && c == 1.0f) return -2;
    return -1;
  }
  return 0;
}

// Needs cls and a non-zero det set beforehand. Classes from 0 up fill the diagonal and those from
// 0 down the off-diagonal, so class 0 gets both. With a 2, d 4, tx 10, ty 8 and det 8, the inverse
// has 0.5 and 0.25, then -5 and -2.
void ComputeInverse(MatrixBlock& m) {
  for (float& v : m.inv) v = 0.0f;
  const float D = m.det;
  if (m.cls >= 0) {
    m.inv[0] = m.d / D;
    m.inv[3] = m.a / D;
  }
  if (m.cls <= 0) {
    m.inv[1] = -m.b / D;
    m.inv[2] = -m.c / D;
  }
  if (m.tx != 0.0f || m.ty != 0.0f) {
    m.inv[4] = -(m.tx * m.inv[0] + m.ty * m.inv[2]);
    m.inv[5] = -(m.ty * m.inv[3] + m.tx * m.inv[1]);
  }
}

void DeriveMatrix(MatrixBlock& m) {
  m.cls = ClassifyMatrix(m.a, m.b, m.c, m.d);
  ComputeInverse(m);
  // For these four classes the general formulas would also give 1, 0, 1, so the products are
  // skipped.
  const bool unit = m.cls == 2 || m.cls == 3 || m.cls == -2 || m.cls == -3;
  if (unit) {
    m.metric[0] = 1.0f;
    m.metric[1] = 0.0f;
    m.metric[2] = 1.0f;
  } else {
    m.metric[0] = m.b * m.b + m.d * m.d;
    m.metric[1] = m.a * m.b + m.c * m.d;
    m.metric[2] = m.a * m.a + m.c * m.c;
  }
  m.unitOrtho = unit ? 1 : 0;
  // The chosen functions assume the class: P3 ignores a to d, so after changing those elements
  // this must run again.
  switch (m.cls) {
    case 3: m.point = P3; m.vector = V3; break;
    case 2: m.point = P2; m.vector = V2; break;
    case 1: m.point = P1; m.vector = V1; break;
    case -3: m.point = PM3; m.vector = VM3; break;
    case -2: m.point = PM2; m.vector = VM2; break;
    case -1: m.point = PM1; m.vector = VM1; break;
    default: m.point = P0; m.vector = V0; break;
  }
}

}  // namespace immd
