/*
 * Locates the web process extension and installs the identity in two independent halves: folder
 * and data on the web context, start script on the content manager. If the identity cannot be
 * encoded, the error is returned but the script is still installed.
 */
#include "shell/webkitgtk/page_identity.hpp"

#include <filesystem>
#include <system_error>

#include "shell/webkitgtk/identity_variant.hpp"

namespace sorvik::shell::gtk {

Result<std::string> find_web_extensions_dir() {
    std::error_code error;
    // This link names the running binary whatever the working directory or the search path was.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return make_error("Could not find the running program: " + error.message());
    const std::filesystem::path bin = program.parent_path();
    // The first folder that holds the module wins. lexically_normal folds ".." by text alone:
    // /usr/bin with ../lib/x would become /usr/lib/x.
    for (const std::filesystem::path& dir :
         {(bin / SORVIK_WEB_EXTENSIONS_FROM_BIN).lexically_normal(), bin / "web-extensions"}) {
        // With an error code a missing or unreadable folder does not throw; it counts as no match
        // and the search goes on.
        if (std::filesystem::is_regular_file(dir / kRequestIdentityModule, error))
            return dir.string();
    }
    return make_error("Could not find the request-identity web extension near " + bin.string());
}

Result<void> install_page_identity(WebKitWebContext* context, WebKitUserContentManager* content,
                                   const PageIdentity& identity,
                                   const std::string& extensions_dir) {
    Result<void> outcome;
    if (!extensions_dir.empty()) {
        auto data = identity_to_variant(identity.requests);
        // The folder is set only once the data exists, so the extension is not set up without its
        // identity.
        if (data) {
            webkit_web_context_set_web_extensions_directory(context, extensions_dir.c_str());
            // Takes the floating reference.
            webkit_web_context_set_web_extensions_initialization_user_data(context, *data);
        } else {
            outcome = make_error("Request identity not handed to the engine: " + data.error());
        }
    }
    if (!identity.start_script.empty()) {
        const std::string pattern = user_script_pattern(identity.requests.origin);
        // Ends with null, as WebKit expects of a pattern list.
        const char* allow[] = {pattern.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(
            identity.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    return outcome;
}

}  // namespace sorvik::shell::gtk
