#include "observers/release_text.h"

namespace {

// X.Org's release number: major·10⁷ + minor·10⁵ + patch·10³ + snapshot.
constexpr int64_t kMajor = 10000000, kMinor = 100000, kPatch = 1000;
// From this minor on, the servers drop the leading "1." from their version.
constexpr int64_t kFirstNewNumbering = 21;

} // namespace

std::string XServerText(const std::string& vendor, int64_t release) {
    const bool xorg = vendor.find("X.Org") != std::string::npos;
    if (!xorg || release < kMajor)
        return vendor + " " + std::to_string(release);
    const int64_t major = release / kMajor, minor = release / kMinor % 100,
                  patch = release / kPatch % 100, snapshot = release % kPatch;
    std::string version;
    if (major == 1 && minor >= kFirstNewNumbering)
        version =
            std::to_string(minor) + "." + std::to_string(patch) + "." + std::to_string(snapshot);
    else
        version = std::to_string(major) + "." + std::to_string(minor) + "." +
                  std::to_string(patch) + (snapshot ? "." + std::to_string(snapshot) : "");
    return vendor + " " + version;
}
