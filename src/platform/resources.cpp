/*
 * Reads resources registered in the process under the root path: it copies one resource's bytes
 * into a string, or lists the names directly under a folder.
 */
#include "platform/resources.h"

#include <gio/gio.h>

namespace {
const std::string kRoot = "/tamrix/";
}

std::optional<std::string> FindResource(std::string_view name) {
    const std::string path = kRoot + std::string(name);
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied so that the GBytes can be released before returning.
    std::string content(data, size);
    g_bytes_unref(bytes);
    return content;
}

std::vector<std::string> ResourceChildren(std::string_view folder) {
    const std::string path = kRoot + std::string(folder);
    std::vector<std::string> names;
    char** children =
        g_resources_enumerate_children(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A missing folder gives an empty list, not an error.
    if (!children)
        return names;
    for (char** child = children; *child; ++child)
        names.emplace_back(*child);
    g_strfreev(children);
    return names;
}
