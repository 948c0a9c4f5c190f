#pragma once
// The --frames file: one CSV row per frame of every cell and run, from the frame rows a
// cell's end gives (figures/frame_rows.h). Times are on the monotonic clock, in seconds
// from the sweep's start, to the nanosecond; the derived columns are in ms. A time not
// known is an empty field.
#include "figures/frame_rows.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// How the report names the clock the file's times are on.
inline constexpr const char* kFramesClock = "CLOCK_MONOTONIC, seconds from the sweep's start";

struct FramesCell {
    size_t cell; // in the grid, from 1
    int run;     // from 1
    std::string updateMode;
    int rate;
};

std::string FramesCsvHeader();
// originNs: the sweep's start on the monotonic clock.
std::string FramesCsvRows(const FramesCell& cell, std::span<const FrameRow> rows,
                          int64_t originNs);
