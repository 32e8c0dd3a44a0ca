// The grid of the integer firmware profiles (int8, int16) in the engine's
// units, for training a network that computes as the chip does.
//
// A hidden neuron's weights are integers times a step of its own, the
// smallest step with an integer multiplier that holds its largest weight
// (2^bity / 2 - 1 steps); its threshold is one at which the profile's
// offset is an integer; its output is 0..255 (255 standing for 1), the
// engine's output rounded to the nearest 1/255. An output neuron's weights
// are integers times its largest weight / (2^bity / 2 - 1). A network whose
// weights lie on this grid computes, in the profile, the same sums as the
// engine; only the hidden outputs' rounding can move an output.
#pragma once

#include "network/NeuronovaSit.h"

enum class MrizkaProfilu { Int8 = 8, Int16 = 16 };

struct VahyMrizky {
    float wSkryt[k_neur_vstup][k_neur_skryt];
    float skrytPrahy[k_neur_skryt];
    float wVyst[k_neur_skryt][k_neur_vystup];
    float vystPrahy[k_neur_vystup];
};

// v with its weights and hidden thresholds moved to the nearest point of
// the grid (output thresholds stay): the values the profile computes with,
// written so that reading them back gives the same grid (the largest
// weight of a neuron never rounds up into a coarser step).
VahyMrizky naMrizku(const VahyMrizky& v, MrizkaProfilu m);

// A hidden output as the profile gives it: y (the engine's, clamped to
// 0..1) rounded to the nearest 1/255.
inline float skrytNaMrizce(float y) {
    const float Y = static_cast<float>(static_cast<int>(y * 255.0f + 0.5f));
    return Y * (1.0f / 255.0f);
}
