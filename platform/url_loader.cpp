/*
 * Sorts an address into network or local file and loads it as the constructor runs. A network
 * address goes to an HttpRequest held in http_; for the rest FilePathOf finds the path and Storage
 * reads it on the spot. From then on http_ decides where isDone(), error() and bytes() look: at
 * the request if there is one, else at the file members.
 */
#include "platform/url_loader.hpp"

#include <cctype>

#include "platform/storage.hpp"

namespace engine {

namespace {

// Only s is lowered, so the prefix has to be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Unlike Url::Unescape this leaves "+" alone, since a plus sign is an ordinary character in a file
// path.
std::string percentDecoded(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

bool UrlLoader::IsNetworkAddress(std::string_view url) {
    return startsWithNoCase(url, "https://") || startsWithNoCase(url, "http://");
}

std::optional<std::string> UrlLoader::FilePathOf(std::string_view url) {
    if (startsWithNoCase(url, "file:")) {
        std::string_view rest = url.substr(5);
        // "file:///p", "file:////p", "file:/p": one leading slash is kept.
        size_t slashes = 0;
        while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
        if (slashes == 2) {
            // "file://host/p": only the local host is a file address.
            size_t end = rest.find('/', 2);
            std::string_view host = rest.substr(2, end == std::string_view::npos ? end : end - 2);
            if (!host.empty() && host != "localhost") return std::nullopt;
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
            slashes = 0;
            while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
        }
        // "///p" has three slashes, so two are dropped and "/p" remains. A rest without a slash
        // passes unchanged as a relative path.
        if (slashes > 1) rest = rest.substr(slashes - 1);
        if (rest.empty()) return std::nullopt;
        return percentDecoded(rest);
    }
    // Any other "scheme:" prefix is no file (a drive letter "C:" counts as a path).
    size_t colon = url.find(':');
    // A colon at index 1 is the drive letter case. A character such as "/" or a blank before the
    // colon also makes the text a path, so "dir/a:b" is read as a file.
    if (colon != std::string_view::npos && colon > 1) {
        bool scheme = true;
        for (size_t i = 0; i < colon; ++i) {
            char ch = url[i];
            if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.')) scheme = false;
        }
        if (scheme) return std::nullopt;
    }
    if (url.empty()) return std::nullopt;
    return std::string(url);
}

UrlLoader::UrlLoader(std::string url) : url_(std::move(url)) {
    if (IsNetworkAddress(url_)) {
        http_ = std::make_unique<HttpRequest>(HttpRequest::Method::Get, url_);
        http_->Send();
        return;
    }
    std::optional<std::string> path = FilePathOf(url_);
    if (!path) {
        fileError_ = "Unsupported address: " + url_;
        // Stored after the error text: the release pairs with the acquire in isDone(), so whoever
        // sees true also sees the finished text or bytes.
        fileDone_.store(true, std::memory_order_release);
        return;
    }
    // Local files are read at once, so that headless runs stay frame-exact.
    const std::string& p = *path;
    // Tested before the read, so that a folder gets an error text of its own.
    if (Storage::DirectoryExists(p)) {
        fileError_ = "Cannot read file " + p + ": it is a folder";
    } else if (auto b = Storage::ReadAllBytes(p)) {
        fileBytes_ = std::move(*b);
    } else {
        fileError_ = "Cannot read file " + p;
    }
    fileDone_.store(true, std::memory_order_release);
}

UrlLoader::~UrlLoader() = default;

bool UrlLoader::isDone() const { return http_ ? http_->isDone() : fileDone_.load(std::memory_order_acquire); }

const std::string& UrlLoader::error() const {
    // Both accessors return references, so the answers given before the end need static strings to
    // refer to.
    static const std::string pending = "not done";
    if (!isDone()) return pending;
    return http_ ? http_->error() : fileError_;
}

const std::string& UrlLoader::bytes() const {
    static const std::string none;
    if (!isDone()) return none;
    return http_ ? http_->data() : fileBytes_;
}

}  // namespace engine
