/*
 * Turns a fixed-width integer into a GLib value; overload resolution on the payload's type picks
 * the GType and its setter.
 */
#include "Providers/Contract/ValueInteger.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract::detail {

namespace {

// `set` must be the setter for `type`: GLib checks the value's type and stores nothing on a
// mismatch, which is also why init() comes first.
template <class T, class Set>
Glib::ValueBase make(GType type, T v, Set set) {
    Glib::ValueBase value;
    value.init(type);
    set(value.gobj(), v);
    return value;
}

} // namespace

Glib::ValueBase integer_gvalue(std::int8_t v) { return make(G_TYPE_CHAR, v, g_value_set_schar); }
// GLib has no 16-bit fundamental type, so the number widens to int.
Glib::ValueBase integer_gvalue(std::int16_t v) { return make(G_TYPE_INT, v, g_value_set_int); }
Glib::ValueBase integer_gvalue(std::int32_t v) { return make(G_TYPE_INT, v, g_value_set_int); }
Glib::ValueBase integer_gvalue(std::int64_t v) { return make(G_TYPE_INT64, v, g_value_set_int64); }
Glib::ValueBase integer_gvalue(std::uint8_t v) { return make(G_TYPE_UCHAR, v, g_value_set_uchar); }
Glib::ValueBase integer_gvalue(std::uint16_t v) { return make(G_TYPE_UINT, v, g_value_set_uint); }
Glib::ValueBase integer_gvalue(std::uint32_t v) { return make(G_TYPE_UINT, v, g_value_set_uint); }
Glib::ValueBase integer_gvalue(std::uint64_t v) { return make(G_TYPE_UINT64, v, g_value_set_uint64); }

} // namespace Tavrin::Providers::Contract::detail
