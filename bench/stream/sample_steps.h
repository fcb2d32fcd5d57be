// A source image placed on the device, for the sampling benchmarks: the
// steps from device to source pixels, the kernels' transform made of them,
// and pixman's nearest-filter composite through the same placement.
#pragma once

#include <pixman.h>

#include <cstdint>

namespace zvbench {

struct Steps {
  double a, b, c, d;  // device-to-source steps: x' = a x + c y, y' = b x + d y
  double tx, ty;      // source position of device (0, 0)
  int outW, outH;
};

// The kernels' transform: the four steps in 16.16, and the source position
// of the centre of device pixel (0, 0) in sixteenths.
inline void KernelSteps(const Steps& m, int32_t t[6]) {
  t[0] = static_cast<int32_t>(m.a * 65536);
  t[1] = static_cast<int32_t>(m.b * 65536);
  t[2] = static_cast<int32_t>(m.c * 65536);
  t[3] = static_cast<int32_t>(m.d * 65536);
  t[4] = static_cast<int32_t>((m.tx + 0.5 * (m.a + m.c)) * 16);
  t[5] = static_cast<int32_t>((m.ty + 0.5 * (m.b + m.d)) * 16);
}

// src composited onto dst (OP_SRC, nearest filter, edges padded) through
// the steps, over outW x outH device pixels.
inline void PixmanNearest(pixman_image_t* src, pixman_image_t* dst, const Steps& m) {
  pixman_transform_t tr;
  pixman_transform_init_identity(&tr);
  tr.matrix[0][0] = pixman_double_to_fixed(m.a);
  tr.matrix[0][1] = pixman_double_to_fixed(m.c);
  tr.matrix[0][2] = pixman_double_to_fixed(m.tx);
  tr.matrix[1][0] = pixman_double_to_fixed(m.b);
  tr.matrix[1][1] = pixman_double_to_fixed(m.d);
  tr.matrix[1][2] = pixman_double_to_fixed(m.ty);
  pixman_image_set_transform(src, &tr);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, m.outW, m.outH);
}

}  // namespace zvbench
