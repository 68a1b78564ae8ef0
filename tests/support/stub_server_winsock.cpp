// The stand-in server on Winsock for the Windows build, where cpp-httplib is not available. Only
// what the client's requests need: one request per connection, a Content-Length body, and the
// connection closed after the reply.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/stub_server.hpp"

namespace sorvik::test {
namespace {

// Limits a single recv or send, not a whole exchange: a client that keeps sending a little may
// take longer in total.
constexpr DWORD kIoTimeoutMs = 5'000;

// Nothing when the connection ends or stalls before a whole request arrived.
std::optional<RecordedRequest> read_request(SOCKET sock) {
    std::string raw;
    char buffer[8192];
    std::size_t head_end;
    // One recv may bring part of the head, or the head with some of the body, so the bytes pile up
    // in raw until the blank line shows up.
    while ((head_end = raw.find("\r\n\r\n")) == std::string::npos) {
        const int n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    RecordedRequest request;
    const std::string_view request_line(raw.data(), raw.find("\r\n"));
    const std::size_t sp1 = request_line.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?b=1", and the path is "/a".
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    request.method = std::string(request_line.substr(0, sp1));
    request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    request.path = request.target.substr(0, request.target.find('?'));
    request.headers = headers_in_order(raw);
    // Without a Content-Length the body counts as empty; if the header is repeated, the last value
    // wins.
    std::size_t content_length = 0;
    for (const std::string& value : header_values(request, "Content-Length")) {
        content_length = std::stoul(value);
    }
    request.body = raw.substr(head_end + 4);
    while (request.body.size() < content_length) {
        const int n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    // Drops bytes that came in beyond the announced length, so the recorded body is exactly
    // content_length long.
    request.body.resize(content_length);
    return request;
}

// send may take just part of the data, so the rest is offered again. A failure or timeout ends it
// silently: the client has gone or the server is stopping.
void send_all(SOCKET sock, std::string_view data) {
    while (!data.empty()) {
        const int n = send(sock, data.data(), static_cast<int>(data.size()), 0);
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The Content-Length is always the whole body's; a cut or stalled reply sends only its first half.
std::string response_text(const ScriptedReply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    // HTTP gives these statuses no body, so the reply ends with its head and a scripted body is
    // left out.
    const bool no_body = reply.status == 204 || reply.status == 304 || reply.status < 200;
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    if (!no_body) {
        text += "Content-Type: " + reply.content_type + "\r\n";
        text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    text += "Connection: close\r\n\r\n";
    if (no_body) return text;
    // A 5-byte body is announced as 5 but 2 bytes are sent, so the client knows that more is due.
    const bool half = reply.cut_body || reply.stall_body;
    text.append(reply.body, 0, half ? reply.body.size() / 2 : reply.body.size());
    return text;
}

}  // namespace

// One thread accepts and one thread per connection runs serve. The mutex guards open_sockets, and
// connections too until the acceptor has ended; finished threads stay in connections until the
// destructor joins them.
struct StubServer::Impl {
    explicit Impl(RequestLog& log) : log(log) {}

    RequestLog& log;
    SOCKET listener = INVALID_SOCKET;
    std::thread acceptor;
    std::mutex sockets_mutex;
    std::set<SOCKET> open_sockets;
    std::vector<std::thread> connections;

    void serve(SOCKET sock) {
        DWORD timeout = kIoTimeoutMs;
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        // A request that did not arrive whole is not handed to the log, and its connection is
        // closed without a reply.
        if (auto request = read_request(sock)) {
            const ScriptedReply reply = log.take(std::move(*request));
            bool answer = true;
            // With no delay the connection is held until the server stops; with one, it is closed
            // without a reply after that time, or sooner on a stop.
            if (reply.never_answer) {
                if (reply.delay.count() == 0) {
                    log.wait_until_stopped();
                } else {
                    (void)log.stopped_within(reply.delay);
                }
                answer = false;
            } else if (reply.delay.count() > 0) {
                answer = !log.stopped_within(reply.delay);
            }
            if (answer) send_all(sock, response_text(reply));
            // Half the body is out by now; holding the connection open makes the client wait for
            // the rest instead of seeing it end.
            if (answer && reply.stall_body) log.wait_until_stopped();
        }
        shutdown(sock, SD_BOTH);
        // Erasing and closing under one lock keeps the destructor from shutting down a handle that
        // is already closed and perhaps reused by the system.
        std::lock_guard lock(sockets_mutex);
        open_sockets.erase(sock);
        closesocket(sock);
    }

    void accept_loop() {
        for (;;) {
            const SOCKET sock = accept(listener, nullptr, nullptr);
            // Taken after accept returns, so that waiting for a client does not block serve or the
            // destructor on the mutex.
            std::lock_guard lock(sockets_mutex);
            if (sock == INVALID_SOCKET || log.stopping()) {
                if (sock != INVALID_SOCKET) closesocket(sock);
                return;
            }
            open_sockets.insert(sock);
            connections.emplace_back([this, sock] { serve(sock); });
        }
    }
};

StubServer::StubServer() : impl_(std::make_unique<Impl>(log_)) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("stub server: WSAStartup");
    Impl& impl = *impl_;
    impl.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which it was.
    addr.sin_port = 0;
    int len = sizeof addr;
    if (impl.listener == INVALID_SOCKET ||
        bind(impl.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(impl.listener, SOMAXCONN) != 0 ||
        getsockname(impl.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("stub server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses the listener at once. The reference stays good: impl_
    // is not replaced, and the destructor joins the thread before freeing it.
    impl.acceptor = std::thread([&impl] { impl.accept_loop(); });
}

StubServer::~StubServer() {
    // Comes before the lock and the joins: it ends the waits in serve, and a connection thread
    // still waiting there would block its join for good.
    log_.stop();
    {
        // A connection accepted from here on sees the log stopping and is closed at once.
        std::lock_guard lock(impl_->sockets_mutex);
        for (const SOCKET sock : impl_->open_sockets) shutdown(sock, SD_BOTH);
        // Closing the listening socket wakes the blocked accept.
        closesocket(impl_->listener);
    }
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    // No new connection threads start once the acceptor has ended.
    for (auto& connection : impl_->connections) connection.join();
    WSACleanup();
}

}  // namespace sorvik::test
