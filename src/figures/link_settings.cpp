#include "figures/link_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Beyond these a value is a typing error: a minute of delay, and more than a loopback's
// rate, which no cap would then limit.
constexpr double kLongestDelayMs = 60000;
constexpr double kLowestMbit = 0.01, kHighestMbit = 100000;

std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A plain decimal number, in the C locale's spelling; nothing when text is not one.
std::optional<double> Number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

LinkSettings ParseLinkSettings(const std::string& text) {
    const size_t comma = text.find(',');
    const std::string delay = text.substr(0, comma);
    const auto delayMs = Number(delay);
    if (!delayMs || *delayMs > kLongestDelayMs)
        throw std::invalid_argument("\"" + delay + "\" is not a delay from 0 to " +
                                    Plain(kLongestDelayMs) + " ms");
    LinkSettings settings{*delayMs, std::nullopt};
    if (comma == std::string::npos)
        return settings;
    const std::string cap = text.substr(comma + 1);
    const auto mbit = Number(cap);
    if (!mbit || *mbit < kLowestMbit || *mbit > kHighestMbit)
        throw std::invalid_argument("\"" + cap + "\" is not a rate from " + Plain(kLowestMbit) +
                                    " to " + Plain(kHighestMbit) + " Mbit/s");
    settings.mbit = *mbit;
    return settings;
}

std::string LinkText(const std::optional<LinkSettings>& link) {
    if (!link)
        return "direct";
    const auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    return number(link->delayMs) + " ms each way" +
           (link->mbit ? ", " + number(*link->mbit) + " Mbit/s" : "");
}
