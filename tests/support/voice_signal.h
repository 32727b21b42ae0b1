// Voice-like test signals: a near-silent lead-in, then a voiced sound (a fundamental of a speaking voice
// with a few falling harmonics) that swells and fades, then near silence again.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace test_support {

inline std::vector<int16_t> voice_like(std::mt19937& rng, double seconds) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> hiss(-2, 2);
    const double rate = 16000;
    const size_t lead = 200 + rng() % 200;
    const size_t voiced = static_cast<size_t>(seconds * rate);
    const double f0 = 110 + 110 * unit(rng);
    const double loudness = 6000 + 4000 * unit(rng);
    double phase[7];
    for (double& p : phase) p = 2 * std::numbers::pi * unit(rng);
    std::vector<int16_t> out;
    for (size_t i = 0; i < lead; ++i) out.push_back(static_cast<int16_t>(hiss(rng)));
    const double ramp = 1600;
    for (size_t i = 0; i < voiced; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double rise = i < ramp ? i / ramp : 1.0;
        const double fall = voiced - i < ramp ? (voiced - i) / ramp : 1.0;
        const double envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(rise, fall));
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += loudness / (h * h) * std::sin(2 * std::numbers::pi * f0 * h * t + phase[h]);
        out.push_back(static_cast<int16_t>(std::lround(envelope * v) + hiss(rng)));
    }
    for (size_t i = 0; i < 200; ++i) out.push_back(static_cast<int16_t>(hiss(rng)));
    return out;
}

}  // namespace test_support
