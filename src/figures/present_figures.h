#pragma once
// What a compositor's presents say about the screen: the vblank rate, from the server's
// vblank counts (msc) over its clock (UST), and the vblanks it let pass without a present
// although the window had drawn a new copy in time for them. No display.
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>

struct PresentSample {
    int64_t ustNs; // when the present completed, on CLOCK_MONOTONIC
    uint64_t msc;  // the vblank it completed at
};

// presents and copies (the window's drawn copies) in time order, over one stretch. A
// vblank between two presents is missed when a copy came at least one vblank period
// before it and after the earlier present: the compositor had something new and showed
// nothing. Vblanks with nothing new to show are not counted. Absent below two presents
// or when the count did not advance.
std::optional<PresentFigures> PresentFiguresOf(std::span<const PresentSample> presents,
                                               std::span<const int64_t> copies);
