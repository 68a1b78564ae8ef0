#include "shell/webview2/request_identity.hpp"

#include "shell/origin.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {
namespace {

HeaderList read_headers(ICoreWebView2HttpRequestHeaders* headers) {
    HeaderList list;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
    if (FAILED(headers->GetIterator(it.GetAddressOf())) || !it) return list;
    BOOL more = FALSE;
    // The runtime's list is finite, but nothing here trusts that: a request has far fewer.
    for (int i = 0; i < 1000 && SUCCEEDED(it->get_HasCurrentHeader(&more)) && more; ++i) {
        RuntimeText name, value;
        if (SUCCEEDED(it->GetCurrentHeader(name.put(), value.put())))
            list.emplace_back(name.utf8(), value.utf8());
        BOOL next = FALSE;
        if (FAILED(it->MoveNext(&next)) || !next) break;
    }
    return list;
}

void apply(ICoreWebView2HttpRequestHeaders* headers, const RequestIdentity& identity,
           std::string_view uri) {
    for (const HeaderEdit& edit : identity_header_edits(identity, uri, read_headers(headers), HeaderForm::text)) {
        if (edit.kind == HeaderEdit::Kind::replace)
            headers->SetHeader(wide(edit.name).c_str(), wide(edit.value).c_str());
        else
            headers->RemoveHeader(wide(edit.name).c_str());
    }
}

}  // namespace

std::string top_frame_only(std::string_view script) {
    // The script is one expression statement, so a block around it changes nothing else.
    return "if (window.top === window) {\n" + std::string(script) + "\n}";
}

Result<void> install_request_identity(ICoreWebView2* webview, const PageIdentity& identity) {
    const RequestIdentity& requests = identity.requests;
    if (!identity.start_script.empty()) {
        if (const HRESULT added = webview->AddScriptToExecuteOnDocumentCreated(
                wide(top_frame_only(identity.start_script)).c_str(), nullptr);
            FAILED(added))
            return make_error("Could not hand the device-info script over: " + hresult_text(added));
    }
    if (requests.origin.empty()) return {};

    // Only the platform's requests come to the program: each one waits for this thread.
    const std::wstring filter = wide(requests.origin + "/*");
    if (const HRESULT added =
            webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        FAILED(added))
        return make_error("Could not add the identity to requests: " + hresult_text(added));
    EventRegistrationToken token{};
    HRESULT added = webview->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [requests](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                RuntimeText uri;
                if (FAILED(args->get_Request(request.GetAddressOf())) || !request ||
                    FAILED(request->get_Uri(uri.put())) ||
                    FAILED(request->get_Headers(headers.GetAddressOf())) || !headers)
                    return;
                const std::string address = uri.utf8();
                // The scheme's own requests pass through the same event.
                if (!concerns_identity(requests, address, "")) return;
                apply(headers.Get(), requests, address);
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not add the identity to requests: " + hresult_text(added));

    // A navigation redirected from the platform elsewhere carries its headers along: there the
    // identity's own values come off. Requests of other kinds are not seen again on a redirect.
    added = webview->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            [requests](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                BOOL redirected = FALSE;
                RuntimeText uri;
                ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                if (FAILED(args->get_IsRedirected(&redirected)) || !redirected ||
                    FAILED(args->get_Uri(uri.put())) ||
                    FAILED(args->get_RequestHeaders(headers.GetAddressOf())) || !headers)
                    return;
                const std::string address = uri.utf8();
                if (origin_of(address) == requests.origin) return;
                apply(headers.Get(), requests, address);
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not add the identity to requests: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
