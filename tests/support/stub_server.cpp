#include "support/stub_server.hpp"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace sorvik::test {
namespace {

constexpr int kIoTimeoutMs = 5'000;

// The bytes of the request as they came off the wire. httplib keeps headers in a sorted map, which
// loses the order the client sent them in; the raw header block keeps it.
class RecordingStream final : public httplib::Stream {
  public:
    explicit RecordingStream(int sock) : sock_(sock) {}

    bool is_readable() const override { return unread() > 0 || wait_for(POLLIN); }
    bool is_writable() const override { return wait_for(POLLOUT); }

    // httplib reads the request line and the headers a byte at a time. Each read is served from
    // what one recv brought in, rather than costing a poll and a recv of its own: with hundreds of
    // bytes of headers that was hundreds of system calls a request.
    ssize_t read(char* ptr, size_t size) override {
        if (unread() == 0) {
            if (!wait_for(POLLIN)) return -1;
            char chunk[4096];
            const ssize_t n = ::recv(sock_, chunk, sizeof chunk, 0);
            if (n <= 0) return n;
            raw_.append(chunk, static_cast<size_t>(n));
        }
        const size_t n = std::min(size, unread());
        raw_.copy(ptr, n, consumed_);
        consumed_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!wait_for(POLLOUT)) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return sock_; }

    const std::string& raw() const { return raw_; }

  private:
    bool wait_for(short events) const {
        pollfd fd{sock_, events, 0};
        int rc;
        do {
            rc = ::poll(&fd, 1, kIoTimeoutMs);
        } while (rc < 0 && errno == EINTR);
        return rc > 0 && (fd.revents & events) != 0;
    }

    size_t unread() const { return raw_.size() - consumed_; }

    int sock_;
    std::string raw_;     // every byte received, in order
    size_t consumed_ = 0;  // how many of them httplib has read
};

// The request handler runs on the thread that reads the connection, so it finds that connection's
// raw bytes here.
thread_local const RecordingStream* current_stream = nullptr;

class RecordingServer final : public httplib::Server {
  public:
    // Called with every connection socket while it is open, so that stopping can wake its reader.
    std::function<void(int, bool)> on_socket;

  private:
    bool process_and_close_socket(socket_t sock) override {
        on_socket(sock, true);
        RecordingStream stream(sock);
        current_stream = &stream;
        bool connection_closed = false;
        const bool ok = process_request(stream, true, connection_closed, nullptr);
        current_stream = nullptr;
        on_socket(sock, false);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

}  // namespace

struct StubServer::Impl {
    explicit Impl(RequestLog& log) : log(log) {}

    RequestLog& log;
    RecordingServer server;
    std::thread listener;
    std::mutex sockets_mutex;
    std::set<int> open_sockets;

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.method, req.path, req.target, {}, req.body};
        if (current_stream != nullptr) recorded.headers = headers_in_order(current_stream->raw());
        const ScriptedReply reply = log.take(std::move(recorded));
        if (reply.never_answer) {
            if (reply.delay.count() == 0) {
                log.wait_until_stopped();
                return;
            }
            if (log.stopped_within(reply.delay)) return;
            // Gone without a word: the client sees the connection close.
            if (current_stream != nullptr) ::shutdown(current_stream->socket(), SHUT_RDWR);
            return;
        }
        if (reply.delay.count() > 0 && log.stopped_within(reply.delay)) return;
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.cut_body || reply.stall_body) {
            send_half(res, reply);
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    }

    // httplib sends the status and headers, Content-Length the whole body's, before it asks the
    // provider for the body; a provider that gives up makes it close the connection.
    void send_half(httplib::Response& res, const ScriptedReply& reply) {
        const std::string body = reply.body;
        const size_t half = body.size() / 2;
        const bool stall = reply.stall_body;
        res.set_content_provider(
            body.size(), reply.content_type.c_str(),
            [this, body, half, stall](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < half) return sink.write(body.data() + offset, half - offset);
                if (stall) log.wait_until_stopped();
                return false;
            });
    }
};

StubServer::StubServer() : impl_(std::make_unique<Impl>(log_)) {
    Impl& impl = *impl_;
    impl.server.on_socket = [&impl](int sock, bool open) {
        std::lock_guard lock(impl.sockets_mutex);
        if (open) {
            impl.open_sockets.insert(sock);
            if (impl.log.stopping()) ::shutdown(sock, SHUT_RDWR);
        } else {
            impl.open_sockets.erase(sock);
        }
    };
    const auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.handle(req, res);
    };
    impl.server.Get(".*", handler);
    impl.server.Post(".*", handler);
    impl.server.Put(".*", handler);
    impl.server.Patch(".*", handler);
    impl.server.Delete(".*", handler);

    port_ = impl.server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("stub server: cannot bind 127.0.0.1");
    impl.listener = std::thread([&impl] { impl.server.listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so the destructor must not race its start.
    for (int i = 0; i < 5'000 && !impl.server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StubServer::~StubServer() {
    log_.stop();
    {
        // A connection opened from here on sees the log stopping and is shut at once.
        std::lock_guard lock(impl_->sockets_mutex);
        for (const int sock : impl_->open_sockets) ::shutdown(sock, SHUT_RDWR);
    }
    impl_->server.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace sorvik::test
