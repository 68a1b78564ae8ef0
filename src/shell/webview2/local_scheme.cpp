/*
 * Answers the webview's requests for the program's own scheme from the files of a LocalSite.
 * serve_local_origin registers a filter for the scheme, then an event handler. For each matching
 * request the handler looks the address up with serve_local_uri, wraps the bytes in a stream and
 * hands back a response with status and headers.
 */
#include "shell/webview2/local_scheme.hpp"

#include <shlwapi.h>

#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {
namespace {

// The runtime takes the headers as one text, a line each.
std::wstring response_headers(const LocalResponse& found, const std::string& policy) {
    std::string text;
    for (const auto& [name, value] : local_response_headers(found, policy)) {
        // Breaks go between headers only, so the text neither starts nor ends with an empty line.
        if (!text.empty()) text += "\r\n";
        text += name + ": " + value;
    }
    return wide(text);
}

}  // namespace

std::wstring local_scheme() {
    return wide(kLocalScheme);
}

Result<void> serve_local_origin(ICoreWebView2* webview, ComPtr<ICoreWebView2Environment> environment,
                                const LocalSite& site) {
    const std::wstring scheme = local_scheme();
    const std::wstring filter = scheme + L"://*";
    if (const HRESULT added =
            webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        FAILED(added))
        return make_error("Could not serve the program's pages: " + hresult_text(added));

    EventRegistrationToken token{};
    // The handler shares ownership of the environment, which makes each response, but holds only a
    // reference to site.
    const HRESULT added = webview->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [environment, &site, prefix = scheme + L":"](
                ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                RuntimeText uri;
                // Returning S_OK with no response set leaves the request to the runtime's usual
                // handling.
                if (FAILED(args->get_Request(request.GetAddressOf())) || !request ||
                    FAILED(request->get_Uri(uri.put())))
                    return S_OK;
                // Other handlers answer the platform's requests; this one the scheme's only.
                if (!uri.view().starts_with(prefix)) return S_OK;
                // An address with no file still yields a response: any status other than 200 is
                // sent with the reason "Not Found".
                const LocalResponse found = serve_local_uri(site.files, uri.utf8());
                // The stream holds its own copy of the bytes.
                const ComPtr<IStream> body = adopt(SHCreateMemStream(
                    reinterpret_cast<const BYTE*>(found.body.data()), static_cast<UINT>(found.body.size())));
                if (!body) return E_OUTOFMEMORY;
                ComPtr<ICoreWebView2WebResourceResponse> response;
                const HRESULT made = environment->CreateWebResourceResponse(
                    body.Get(), found.status, found.status == 200 ? L"OK" : L"Not Found",
                    response_headers(found, site.content_security_policy).c_str(),
                    response.GetAddressOf());
                if (FAILED(made)) return made;
                return args->put_Response(response.Get());
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not serve the program's pages: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
