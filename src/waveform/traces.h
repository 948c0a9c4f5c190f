#pragma once
// Trace generator: the 513-point Lissajous trace and the 97-point caption riding on it,
// computed frame after frame from two ever-growing sine phases. Pure computation, no GUI.
#include "platform/geometry.h"

#include <array>
#include <cstdint>

constexpr int kTraceLength = 513;
constexpr int kOverlayLength = 97;

struct TraceState {
    double PhaseX = 0; // radians, never wrapped
    double PhaseY = 0; // radians, never wrapped
    std::array<TPoint, kTraceLength> TracePoints{};
    std::array<TPoint, kOverlayLength> OverlayPoints{};
};

// The caption: (step along the caption, lift above its base line) in caption units.
extern const std::array<int32_t, kOverlayLength> OverlayStepTable;
extern const std::array<int32_t, kOverlayLength> OverlayLiftTable;

// Advances both phases by 513 steps and rewrites both point lists for a drawing of
// width × height pixels. displayMode is 0..10; figure m = displayMode mod 10.
void ComputeTraces(TraceState& state, int32_t displayMode, int32_t width, int32_t height);

// The process's one trace state, shared with the frame renderer.
TraceState& Traces();
void ComputeTraces(int32_t displayMode, int32_t width, int32_t height);

// The extended-precision sine the generator uses (the x87 fsin instruction where there
// is one).
long double ExtendedSine(long double x);
// The same computation with glibc's sinl, the straightforward form that the fast sine
// must match point for point; for tests and benchmarks.
void ComputeTracesWithSinl(TraceState& state, int32_t displayMode, int32_t width, int32_t height);
