// anim.h -- keyframe animation: moves a scene's camera and objects to a point
// in time before a frame is rendered.
//
// Time is a float frame number of the 3DS keyframer; r3d_scene_animate takes
// it as a percentage of the scene's segment (first to last frame). Positions
// follow tension/continuity/bias Hermite splines, the camera roll a straight
// line, rotations the accumulated key matrices and a scaled last step.
//
// A track's flags: bit 1 (2) = repeat, the time wraps at the last key's
// frame; 3 = loop, the neighbouring keys also wrap round the ends. A track
// without keys leaves what it drives as it was.
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// 1 for a null scene, a percent outside 0..100 or a segment of length 0;
// else places the camera and every node in list order and returns 0.
int32_t r3d_scene_animate(r3d_scene *s, float percent);
// The camera position, roll (third camera angle) and target at that frame.
void r3d_camera_animate(r3d_scene *s, float frame);
// Rebuilds the node's object's local matrix; 1 for a null node, else 0.
int32_t r3d_node_animate(r3d_node *n, float frame);
// n values between p1 and p2 at fraction u, with p0 and p3 their outer
// neighbours; each key's tension, continuity and bias follow its n values.
void r3d_tcb_interpolate(const float *p0, const float *p1, const float *p2, const float *p3, float *out,
                         float u, int32_t n);
