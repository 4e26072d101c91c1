/*
 * Runs one HTTP exchange per object on its own thread, using a blocking libcurl transfer. Send
 * starts the thread; run sets up the handle, and the callbacks fill the shared Result while the
 * transfer goes on. Setting done_ is the worker's last step and publishes that Result to other
 * threads. In the other direction only cancel_ is signalled, which the progress callback polls.
 */
#include "platform/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace engine {

namespace {

void globalInit() {
    // Requests may be sent from different threads, so the process-wide libcurl setup is guarded to
    // run once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t onBody(char* p, size_t size, size_t n, void* user) {
    auto* r = static_cast<HttpRequest::Result*>(user);
    r->body.append(p, size * n);
    // libcurl takes any count other than the one it passed in as a write error and ends the
    // transfer.
    return size * n;
}

size_t onDiscard(char*, size_t size, size_t n, void*) { return size * n; }

size_t onHeader(char* p, size_t size, size_t n, void* user) {
    auto* r = static_cast<HttpRequest::Result*>(user);
    std::string line(p, size * n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue): start the headers again.
        r->headers.clear();
        size_t sp = line.find(' ');
        size_t sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
        // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found".
        // A status line without a second space gives an empty reason.
        r->reason = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
        return size * n;
    }
    // Splits at the first colon only, so later colons stay in the value. The blank line that ends
    // the headers has no colon and is skipped.
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        size_t b = value.find_first_not_of(" \t");
        r->headers.emplace_back(line.substr(0, colon), b == std::string::npos ? "" : value.substr(b));
    }
    return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort, so a cancelled request ends through the error branch
    // of run.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Percent-encodes one form key or value: "a b&" becomes "a%20b%26", so its own "&" or "=" cannot
// split the pair. A failed escape gives an empty string.
std::string escapeForm(CURL* c, const std::string& s) {
    char* e = curl_easy_escape(c, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

}  // namespace

HttpRequest::HttpRequest(Method method, std::string url) : method_(method), url_(std::move(url)) {}

HttpRequest::~HttpRequest() {
    // The flag must be set before the join, or the destructor would wait for the transfer to
    // finish by itself. The join is needed because the worker uses this object's members.
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

void HttpRequest::Send() {
    // A request is sent once. Assigning a new thread over one still joinable would terminate the
    // program.
    if (started_) return;
    started_ = true;
    globalInit();
    worker_ = std::thread([this] { run(); });
}

// Ignores case and returns the first match, or an empty string when there is none. Call it after
// done_ is set, because the worker changes the header list while it runs.
std::string HttpRequest::responseHeader(const std::string& name) const {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string want = lower(name);
    for (const auto& [k, v] : result_->headers)
        if (lower(k) == want) return v;
    return "";
}

void HttpRequest::run() {
    Result& r = *result_;
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = "Cannot start an HTTP exchange";
        // Set on this early exit too, so that code waiting for completion is not left waiting.
        done_.store(true, std::memory_order_release);
        return;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    // Seconds become whole milliseconds, so 1.5 gives 1500. For libcurl a total timeout of 0 means
    // no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody ? onBody : onDiscard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    // Progress calls are off by default; without this line onProgress would not run and cancelling
    // would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancel_);

    // libcurl keeps only a pointer to the POSTFIELDS data, so this string must outlive the
    // transfer and is declared outside the switch.
    std::string payload;
    switch (method_) {
        case Method::Get:
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Post:
            if (body) {
                payload = *body;
            } else {
                for (const auto& [k, v] : form) {
                    // Each pair adds at least "=", so an empty payload means the first pair: a=1
                    // and b=2 give "a=1&b=2".
                    if (!payload.empty()) payload += '&';
                    payload += escapeForm(c, k) + "=" + escapeForm(c, v);
                }
            }
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
            // The explicit size lets a body contain zero bytes, which would otherwise end it
            // early.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
            break;
        case Method::Put:
            payload = body.value_or("");
            // Setting POSTFIELDS selects a POST; this replaces just the verb, so the body is sent
            // in the same way.
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
            break;
        case Method::Delete:
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
    curl_slist* list = nullptr;
    // libcurl copies each string into the list, so the temporary is enough, but the list itself
    // must live until the transfer ends.
    for (const auto& [k, v] : headers) list = curl_slist_append(list, (k + ": " + v).c_str());
    if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        r.status = 0;
        // A transfer that broke off may have delivered part of a body; it is dropped so that it
        // cannot pass for a whole one.
        r.body.clear();
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    } else {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
        // An HTTP error status still counts as a completed transfer, so the body is kept beside
        // the error text. The "HTTP/1.1" prefix is fixed, whatever version the server used.
        if (r.status >= 400)
            r.error = "HTTP/1.1 " + std::to_string(r.status) + (r.reason.empty() ? "" : " " + r.reason);
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    // The release order makes the writes to the Result visible to a thread that reads done_ as
    // true with acquire order.
    done_.store(true, std::memory_order_release);
}

}  // namespace engine
