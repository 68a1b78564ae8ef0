// The extension's initialization data as the web process reads it: what the program writes comes
// back whole, and anything else is refused with the reason.
#include <memory>

#include <gtest/gtest.h>

#include "shell/webkitgtk/identity_variant.hpp"

namespace sorvik::shell::gtk {
namespace {

// unique_ptr does not call its deleter for a null pointer, so an empty VariantPtr is fine although
// g_variant_unref needs a real value.
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Builds a value from GVariant text notation. Text that does not parse records a failure with
// GLib's message and yields null, so the caller has to check before using it.
VariantPtr parsed(const char* text) {
    GError* error = nullptr;
    // With no type given, the text alone decides the type. That is why an empty array in the cases
    // below carries a type annotation, as in `@a(ss) []`.
    GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, &error);
    EXPECT_NE(value, nullptr) << text << ": " << (error ? error->message : "");
    g_clear_error(&error);
    return VariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

// A round trip with a non-ASCII character and quotation marks in a header value, which must come
// back byte for byte.
TEST(IdentityVariant, WhatTheProgramWritesTheExtensionReadsBack) {
    const RequestIdentity identity{"http://127.0.0.1:47613",
                                   {{"X-Device-ID", "d\xC3\xA9v \"1\""}, {"X-Is-Tauri-App", "true"}}};
    auto written = identity_to_variant(identity);
    ASSERT_TRUE(written.ok()) << written.error();
    VariantPtr data(g_variant_ref_sink(*written));
    // The agreed layout: one string for the origin, then an array of string pairs for the headers.
    EXPECT_STREQ(g_variant_get_type_string(data.get()), "(sa(ss))");
    const auto read = identity_from_variant(data.get());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->origin, identity.origin);
    EXPECT_EQ(read->headers, identity.headers);
}

// Takes null first, then the table, then an oversized list. The table covers the wrong type, an
// origin with a path, no headers, a bad name, a bad value, and one name twice in different case.
TEST(IdentityVariant, TheExtensionRefusesAnythingElseAndSaysWhy) {
    EXPECT_EQ(identity_from_variant(nullptr).error(), "no initialization data");
    const std::pair<const char*, const char*> cases[] = {
        {"('http://127.0.0.1:1', 'X-A')", "initialization data of type (ss), not (sa(ss))"},
        {"@a{sv} {}", "initialization data of type a{sv}, not (sa(ss))"},
        {"('http://127.0.0.1:1', [('X-A', 'a')], 'more')",
         "initialization data of type (sa(ss)s), not (sa(ss))"},
        {"('https://learn.example/path', [('X-A', 'a')])",
         "not an http or https origin in its page form: \"https://learn.example/path\""},
        {"('https://learn.example', @a(ss) [])", "no header to add"},
        {"('https://learn.example', [('X A', 'a')])", "not a header name: \"X A\""},
        {"('https://learn.example', [('X-A', 'line\\nbreak')])",
         "the value of X-A is not one a page can send (a NUL, CR or LF, or a character past "
         "U+00FF)"},
        {"('https://learn.example', [('X-A', 'a'), ('x-a', 'b')])", "header x-a named twice"},
    };
    for (const auto& [text, error] : cases) {
        VariantPtr data = parsed(text);
        // ASSERT ends the test here if the text did not parse, so null is not mistaken for a case
        // under test.
        ASSERT_TRUE(data);
        const auto read = identity_from_variant(data.get());
        ASSERT_FALSE(read.ok()) << text;
        EXPECT_EQ(read.error(), error) << text;
    }

    // Refused on the count alone, before anything is read.
    GVariantBuilder many;
    // g_variant_new below takes the builder's contents when its format has an array there, so the
    // builder is not cleared separately.
    g_variant_builder_init(&many, G_VARIANT_TYPE("a(ss)"));
    for (int i = 0; i < 1000; ++i) g_variant_builder_add(&many, "(ss)", "X-A", "a");
    VariantPtr data(g_variant_ref_sink(g_variant_new("(sa(ss))", "https://learn.example", &many)));
    // The 1000 pairs share one name, so reading them would have led to the "named twice" error.
    // Getting the count error shows that the limit of 16 is checked first.
    EXPECT_EQ(identity_from_variant(data.get()).error(), "more than 16 headers");
}

// The byte 0xFF cannot occur in UTF-8. The error names the header and leaves its value out.
TEST(IdentityVariant, TextThatIsNotUtf8IsNeverWritten) {
    const auto written =
        identity_to_variant({"https://learn.example", {{"X-Device-OS", "Linux \xFF"}}});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "the header X-Device-OS is not UTF-8 text");
}

}  // namespace
}  // namespace sorvik::shell::gtk
