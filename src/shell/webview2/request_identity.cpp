#include "shell/webview2/request_identity.hpp"

#include <utility>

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

    // The platform's requests come to the program, each waiting for this thread; so does every
    // document request elsewhere, which is where a redirect from the platform arrives carrying
    // the request's headers. Other requests elsewhere are not seen again on a redirect.
    const std::wstring platform = wide(requests.origin + "/*");
    for (const auto& [filter, context] :
         {std::pair{platform.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
          std::pair{L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT}}) {
        if (const HRESULT added = webview->AddWebResourceRequestedFilter(filter, context); FAILED(added))
            return make_error("Could not add the identity to requests: " + hresult_text(added));
    }
    EventRegistrationToken token{};
    const HRESULT added = webview->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [requests](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                RuntimeText uri;
                if (FAILED(args->get_Request(request.GetAddressOf())) || !request ||
                    FAILED(request->get_Uri(uri.put())) ||
                    FAILED(request->get_Headers(headers.GetAddressOf())) || !headers)
                    return;
                // The program's own scheme passes through the same event and never carries the
                // identity.
                const std::string address = uri.utf8();
                if (!address.starts_with("http")) return;
                // To the platform: the identity, once. Elsewhere: what still holds it comes off.
                apply(headers.Get(), requests, address);
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not add the identity to requests: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
