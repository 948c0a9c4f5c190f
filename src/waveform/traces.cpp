#include "waveform/traces.h"

#include <cmath>

namespace {

// Extended (80-bit) constants, each the extended value nearest to its decimal.
constexpr long double kStepX = 0.024448191L; // radians per point
constexpr long double kStepY = 0.048696383L; // radians per point
constexpr long double kAmplitudeX = 200.0L;
constexpr long double kCentreX = 253.0L;
constexpr long double kAmplitudeY = 100.0L;
constexpr long double kCentreY = 203.0L;
constexpr double kReferenceWidth = 538.0;
constexpr double kReferenceHeight = 437.0;

constexpr std::array<double, 10> RatioTable = {3991, 2656, 1991, 1593, 1328,
                                               1138, 996,  795,  724,  664};
constexpr int32_t RatioScale = 2000;

constexpr float kLiftFactor = 1.5f;
constexpr int64_t kFixedLift = 5; // pixels

} // namespace

// The caption writes "sinewave.test" along the base line, which doubles as its underline.
const std::array<int32_t, kOverlayLength> OverlayStepTable = {
    0,   16,  30,  22,  16,  32,  28,  20,  41,  43,  43,  45,  43,  41,  43,  43,  54,
    54,  54,  54,  62,  70,  70,  79,  79,  97,  89,  82,  79,  83,  91,  97,  106, 106,
    112, 118, 124, 130, 130, 139, 157, 149, 142, 141, 145, 157, 157, 166, 166, 176, 186,
    186, 195, 195, 213, 205, 198, 195, 199, 207, 213, 222, 224, 226, 224, 222, 224, 235,
    239, 239, 245, 239, 239, 254, 254, 272, 264, 257, 254, 258, 266, 272, 281, 295, 287,
    281, 297, 293, 285, 306, 310, 310, 316, 310, 310, 340, 340};
const std::array<int32_t, kOverlayLength> OverlayLiftTable = {
    0,  0, 10, 10, 8, 3, 0, 1, 0, 10, 14, 16, 18, 16, 14, 0, 0,  10, 0,  6,  10, 7,  0, 0, 5,
    5,  10, 9, 5,  0, 0, 2, 0, 10, 0, 7,  0,  10, 0,  0, 10, 10, 8,  3,  0,  3,  0, 0, 10,
    0,  10, 0, 0,  5, 5, 10, 9, 5, 0,  0,  2,  0,  0,  2, 4,  2,  0,  0,  18, 12, 12, 12, 0,
    0,  5,  5, 10, 9, 5, 0,  0, 2, 0,  10, 10, 8,  3,  0,  1, 0,  18, 12, 12, 12, 0,  0,  0};

long double ExtendedSine(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    // fsin is exact enough for |x| < 2^63 and several times faster than glibc's sinl;
    // the phases stay far below that bound for centuries of frames.
    long double result;
    asm("fsin" : "=t"(result) : "0"(x));
    return result;
#else
    return sinl(x);
#endif
}

namespace {

long double LibrarySine(long double x) { return sinl(x); }

// The one computation, with the sine as a parameter so that the library's sinl can be
// held against the fast one; inlined for each.
template <long double (*Sine)(long double)>
void Compute(TraceState& state, int32_t displayMode, int32_t width, int32_t height) {
    const int figure = displayMode % 10;
    const double ratio = RatioTable[figure] / double(RatioScale);
    const double scaleX = double(width) / kReferenceWidth;
    const double scaleY = double(height) / kReferenceHeight;

    for (TPoint& point : state.TracePoints) {
        state.PhaseX = double((long double)state.PhaseX + kStepX);
        state.PhaseY = double((long double)state.PhaseY + kStepY);
        const double a = double(Sine(state.PhaseX) * kAmplitudeX + kCentreX);
        const double v = state.PhaseY / ratio;
        const double b = double(Sine(v) * kAmplitudeY + kCentreY);
        point.x = int32_t(scaleX * a);
        point.y = int32_t(scaleY * b);
    }

    const double divisor = double(figure + 5);
    for (int q = 0; q < kOverlayLength; ++q) {
        const int64_t k = int64_t(double(OverlayStepTable[q]) / divisor);
        const int64_t j = k % kTraceLength;
        const int64_t lift = int64_t(float(OverlayLiftTable[q]) * kLiftFactor);
        const TPoint& under = state.TracePoints[j];
        state.OverlayPoints[q] = {under.x, int32_t(int64_t(under.y) - lift - kFixedLift)};
    }
}

} // namespace

void ComputeTraces(TraceState& state, int32_t displayMode, int32_t width, int32_t height) {
    Compute<ExtendedSine>(state, displayMode, width, height);
}

void ComputeTracesWithSinl(TraceState& state, int32_t displayMode, int32_t width,
                           int32_t height) {
    Compute<LibrarySine>(state, displayMode, width, height);
}

TraceState& Traces() {
    static TraceState state;
    return state;
}

void ComputeTraces(int32_t displayMode, int32_t width, int32_t height) {
    ComputeTraces(Traces(), displayMode, width, height);
}
