/*
 * Reads window properties with one blocking GetProperty round trip each. A missing window, a
 * missing property, a type mismatch, or a reply of the wrong format or length gives nothing.
 * WindowName tries three property and type pairs in turn, and converts only the Latin-1 one.
 */
#include "observers/window_properties.h"

namespace {

constexpr uint32_t kLongestName = 256; // in 32-bit units

std::optional<std::string> TextProperty(const XcbConnection& x, xcb_window_t window,
                                        xcb_atom_t property, xcb_atom_t type) {
    // The length is in 32-bit units, so at most 1024 bytes are read and a longer name is cut.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.Get(), xcb_get_property(x.Get(), 0, window, property, type, 0, kLongestName), nullptr));
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
        return std::nullopt;
    std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     size_t(xcb_get_property_value_length(reply.get())));
    // Cut at the first NUL; text without one is kept whole.
    return text.substr(0, text.find('\0'));
}

// ICCCM's STRING is Latin-1: each byte is the code point of its own value.
std::string FromLatin1(const std::string& text) {
    std::string utf8;
    for (const unsigned char c : text) {
        // Bytes from 0x80 up take two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

} // namespace

std::optional<int64_t> CardinalProperty(const XcbConnection& x, xcb_window_t window,
                                        xcb_atom_t property, xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.Get(), xcb_get_property(x.Get(), 0, window, property, type, 0, 1), nullptr));
    // The value length is in bytes, so anything under 4 is less than one 32-bit value.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return int64_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

std::optional<std::string> WindowName(const XcbConnection& x, xcb_window_t window) {
    if (auto name = TextProperty(x, window, x.Atom("_NET_WM_NAME"), x.Atom("UTF8_STRING")))
        return name;
    if (auto name = TextProperty(x, window, XCB_ATOM_WM_NAME, x.Atom("UTF8_STRING")))
        return name; // as many programs set it
    if (auto name = TextProperty(x, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        return FromLatin1(*name);
    return std::nullopt;
}
