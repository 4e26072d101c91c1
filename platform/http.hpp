// The HTTP client: one exchange per HttpRequest, run on a worker thread by
// libcurl and polled from the frame loop (isDone()), so the main thread never
// waits on the network.
//
// https is checked as usual: the server's certificate must chain to a trusted
// authority and name the host. The trusted authorities are the system's, or
// only those of the file `HttpRequest::caFile` when it is set (a test trusts
// its own self-signed certificate that way, and nothing else). Only http and
// https addresses are fetched; redirects are followed over them alone.
//
// Every exchange ends within `timeoutSeconds` (connection within
// `connectTimeoutSeconds`): a slow or silent server ends it with a network
// error. A request destroyed while its exchange runs aborts it and waits
// for the worker to stop.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

class HttpRequest {
public:
    enum class Method { Get, Post, Put, Delete };
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    HttpRequest(Method method, std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // ---- the request, set before Send ----
    Method method() const { return method_; }
    const std::string& url() const { return url_; }
    Pairs headers;                    // in order; a later pair of the same name is sent too
    Pairs form;                       // a POST's form fields (URL-encoded)
    std::optional<std::string> body;  // raw body of a POST or PUT (replaces the form)
    bool collectBody = true;          // false: the reply's body is not kept (DELETE)

    // Starts the exchange on a worker thread; a second call does nothing.
    void Send();
    bool started() const { return started_; }
    // True once the exchange has ended (its results below are then fixed).
    bool isDone() const { return done_.load(std::memory_order_acquire); }

    // ---- the results, once done ----
    long responseCode() const { return result_->status; }
    // No reply at all (refused, unreachable, certificate, timeout, aborted ...).
    bool isNetworkError() const { return isDone() && !result_->error.empty() && result_->status == 0; }
    // A reply with a status of 400 or more.
    bool isHttpError() const { return isDone() && result_->status >= 400; }
    // "" when the exchange succeeded; else the network error, or "HTTP/1.1 404 Not Found".
    const std::string& error() const { return result_->error; }
    const std::string& data() const { return result_->body; }
    const Pairs& responseHeaders() const { return result_->headers; }
    // The first reply header of that name, any case ("" when none).
    std::string responseHeader(const std::string& name) const;
    size_t downloadedBytes() const { return result_->body.size(); }

    // ---- settings of the process ----
    static inline double timeoutSeconds = 30;
    static inline double connectTimeoutSeconds = 10;
    static inline std::string caFile;

    struct Result {
        long status = 0;
        std::string error, body, reason;
        Pairs headers;
    };

private:
    Method method_;
    std::string url_;
    bool started_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> cancel_{false};
    std::shared_ptr<Result> result_ = std::make_shared<Result>();
    std::thread worker_;
    void run();
};

}  // namespace engine
