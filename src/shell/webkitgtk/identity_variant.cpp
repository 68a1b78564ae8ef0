/*
 * Packs a request identity into one GVariant, the origin followed by an array of name and value
 * pairs, and unpacks it again. Packing refuses text that a GVariant string cannot carry. Unpacking
 * checks the type first, then the header count, and leaves the verdict on the contents to
 * make_request_identity, whose result it returns unchanged.
 */
#include "shell/webkitgtk/identity_variant.hpp"

#include <memory>

namespace sorvik::shell::gtk {
namespace {

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The builder lives on the stack, so the deleter releases only what it has gathered, not the
// builder itself.
struct BuilderClear {
    void operator()(GVariantBuilder* b) const { g_variant_builder_clear(b); }
};

}  // namespace

// On success the GVariant carries a floating reference, which the caller has to sink or hand to
// something that does.
Result<GVariant*> identity_to_variant(const RequestIdentity& identity) {
    if (!g_utf8_validate(identity.origin.c_str(), -1, nullptr))
        return make_error("the origin is not UTF-8");
    GVariantBuilder headers;
    g_variant_builder_init(&headers, G_VARIANT_TYPE("a(ss)"));
    // Cleared on every path; after g_variant_new has taken it, clearing does nothing.
    std::unique_ptr<GVariantBuilder, BuilderClear> clear(&headers);
    for (const auto& [name, value] : identity.headers) {
        // A NUL would cut the text short unseen; a GVariant string must be UTF-8.
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos ||
            !g_utf8_validate(name.c_str(), -1, nullptr) ||
            !g_utf8_validate(value.c_str(), -1, nullptr))
            return make_error("the header " + name + " is not UTF-8 text");
        g_variant_builder_add(&headers, "(ss)", name.c_str(), value.c_str());
    }
    return g_variant_new("(sa(ss))", identity.origin.c_str(), &headers);
}

// `data` is only borrowed: no reference to it is taken over or dropped here.
Result<RequestIdentity> identity_from_variant(GVariant* data) {
    if (!data) return make_error("no initialization data");
    if (!g_variant_is_of_type(data, G_VARIANT_TYPE(kIdentityVariantType)))
        return make_error(std::string("initialization data of type ") +
                          g_variant_get_type_string(data) + ", not " + kIdentityVariantType);
    // Each child comes with a reference of its own, hence the owning pointers; the type check
    // above guarantees that children 0 and 1 exist.
    VariantPtr origin(g_variant_get_child_value(data, 0));
    VariantPtr list(g_variant_get_child_value(data, 1));
    HeaderList headers;
    const gsize count = g_variant_n_children(list.get());
    // Checked before reading them all: the count alone is enough to refuse.
    if (count > kMaxIdentityHeaders)
        return make_error("more than " + std::to_string(kMaxIdentityHeaders) + " headers");
    for (gsize i = 0; i < count; ++i) {
        VariantPtr pair(g_variant_get_child_value(list.get(), i));
        VariantPtr name(g_variant_get_child_value(pair.get(), 0));
        VariantPtr value(g_variant_get_child_value(pair.get(), 1));
        gsize name_size = 0, value_size = 0;
        const gchar* name_text = g_variant_get_string(name.get(), &name_size);
        const gchar* value_text = g_variant_get_string(value.get(), &value_size);
        // The texts belong to `name` and `value`, which are released at the end of this pass, so
        // they are copied here.
        headers.emplace_back(std::string(name_text, name_size), std::string(value_text, value_size));
    }
    gsize origin_size = 0;
    const gchar* origin_text = g_variant_get_string(origin.get(), &origin_size);
    return make_request_identity(std::string(origin_text, origin_size), std::move(headers));
}

}  // namespace sorvik::shell::gtk
