#pragma once
// Resources carried inside the program: form descriptions and the icon, found by name
// under the program's resource root.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The resource's bytes, or nothing when the program carries no such resource.
std::optional<std::string> FindResource(std::string_view name);
// The names of the resources under a folder ("MAINICON/" lists the icon's pictures).
std::vector<std::string> ResourceChildren(std::string_view folder);
