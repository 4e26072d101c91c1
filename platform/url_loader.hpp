// The URL loader: reads a file address and a network address alike and
// reports a failure as an error text. A network address is fetched on a worker
// thread (poll isDone() once per frame); a local file is read at once, so that
// a headless run over local assets is the same from one run to the next.
//
//   file:///abs/path, file:/abs/path, /abs/path, relative/path   a local file
//   https://..., http://...                                       GET through HttpRequest
//
// Anything else ("ftp:", "jar:", "data:" ...) fails with "Unsupported address".
// The loader reads what it is given: callers that take addresses from data
// confine local files themselves (FilePathOf tells them the path it would read).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"

namespace engine {

class UrlLoader {
public:
    // Starts loading at once.
    explicit UrlLoader(std::string url);
    ~UrlLoader();
    UrlLoader(const UrlLoader&) = delete;
    UrlLoader& operator=(const UrlLoader&) = delete;

    const std::string& url() const { return url_; }
    bool isDone() const;
    // "" when the bytes came; else why not ("Cannot read file ...", "HTTP/1.1 404 Not Found", ...).
    const std::string& error() const;
    const std::string& bytes() const;

    // The local path a file address reads (percent escapes decoded); none for a
    // network address or an unsupported one.
    static std::optional<std::string> FilePathOf(std::string_view url);
    static bool IsNetworkAddress(std::string_view url);

private:
    std::string url_;
    std::unique_ptr<HttpRequest> http_;
    std::atomic<bool> fileDone_{false};
    std::string fileError_, fileBytes_;
};

}  // namespace engine
