#pragma once
// The X server's vendor and release number as people read them: X.Org's servers number
// themselves 1.major.minor.patch in the protocol ("12101007") but are released as
// "21.1.7" since 21; older ones as "1.20.11". No display.
#include <cstdint>
#include <string>

// "The X.Org Foundation 21.1.7"; another vendor's number is given as it is.
std::string XServerText(const std::string& vendor, int64_t release);
