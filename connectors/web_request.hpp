// Addresses and HTTP requests of the connectors: the address record (`URI`)
// with its query pairs, the request built on it (`WebRequest`), and the preset
// for the platform's own web service (`WRBrelum`).
//
// Address text: scheme, optional "user@", host, optional ":port", "/" and the
// path (which gets a final "/" when it lacks one, and keeps it), then "?" and
// the query: its pairs in order as "key=value" joined by "&", escaped (UTF-8
// percent-encoding, a blank as "%20", letters, digits and -_.!*() kept). An
// address without host is the empty text.
//
// A secured record sends its query ciphered: the plain query text ("null"
// when empty) enciphered with `Crypt::AES` under the first 64 characters of
// the scene's version text `Trigger::vers`, written as lower-case hexadecimal,
// and sent as the two pairs `id` (the client marker of the build) and `query`.
// Without a version text of 64 characters there is no pass phrase: a secured
// request is then not sent (it reports an error) rather than sent in the clear.
//
// Requests go through the platform's HTTP client (platform/http.hpp) with the
// header "Accept-Language" (the device language's two-letter code); callers
// wait for the returned exchange across frames, then read the reply.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

class URI {
public:
    enum class Protocol { http = 0, https = 1, mailto = 2, tel = 3, file = 4 };
    using Pairs = engine::Dict<std::string, std::string>;

    Protocol protocol = Protocol::https;
    std::string user;
    std::string hostname;
    std::string port;
    std::string path;  // below the host, without leading "/"
    Pairs query;       // in the order added
    bool isSecured = false;
    bool debug = false;

    virtual ~URI() = default;
    // The address text (see the top of the file); may append "/" to `path`.
    virtual std::string ToString();
    static std::string GetScheme(Protocol protocol);
    // "?" and the query text, plain or ciphered.
    std::string SetQuery();
    // The ciphered pairs of a plain query text; none without a pass phrase.
    std::optional<std::string> CipheredQuery(const std::string& queryText) const;
    // The pairs through `format` ("{0}" the escaped key, "{1}" the escaped value),
    // `firstSeparator` before the first written pair and `separator` before the others.
    static std::string FormatKeyValuePair(const Pairs& pairs, std::string_view firstSeparator, std::string_view format,
                                          std::string_view separator, bool withEmpty);
    static std::string Escape(std::string_view text);
    // Every backslash turned into "/", then every "http:" into "https:".
    static std::string FormatURL(std::string url);

    // The marker text that identifies this client to the web service (a build setting,
    // $BRELUM_CLIENT_MARKER at start-up).
    static std::string clientMarker;
    // The pass phrase of the ciphered query: the first 64 characters of the version text.
    static std::optional<std::string> QueryPassword();

protected:
    bool cipherRefused_ = false;  // the last address text needed a pass phrase it did not have
};

class WebRequest : public URI {
public:
    enum class Method { GET = 0, POST = 1, PUT = 2, DELETE = 3 };

    Method method = Method::GET;
    Pairs fields;          // form fields of a POST
    Pairs headers;         // extra request headers
    engine::Value content; // body of a POST or PUT: a text, bytes, or a value sent as its text
    std::string responseType;
    std::string response;  // reply text of the last exchange
    std::shared_ptr<engine::HttpRequest> request;  // the exchange of the last Send

    // Builds the exchange for `method`, starts it and returns it (none when it could
    // not be built: no host, or a secured query without pass phrase).
    engine::HttpRequest* Send();
    // The body: none for no content or the empty text; the bytes themselves; else the UTF-8 text form.
    std::optional<std::string> GetContent() const;
    // `response` = the reply text of `request`.
    void GetResponse() { response = GetResponse(request.get()); }
    // "" after a network error or without reply body; else the body with "<br>" made "\n".
    static std::string GetResponse(const engine::HttpRequest* r);
    std::string GetResponseData() const;
    // No exchange, or it ended with an HTTP error status or a network error.
    bool IsError() const;
};

// A request to the platform's web service: https, ciphered query, and the host
// chosen when it is made from the application settings (`App::_production`, `App::_ID`):
//   production, no ID    apiHost
//   production, ID       ID + apiHostSuffix
//   development, no ID   the environment's user name + apiHostSuffix
//   development, ID      ID + devHostSuffix
// The hosts and the port (empty: the scheme's own) are settings of the build,
// read from $BRELUM_API_HOST, $BRELUM_API_HOST_SUFFIX, $BRELUM_DEV_HOST_SUFFIX and
// $BRELUM_API_PORT at start-up.
class WRBrelum : public WebRequest {
public:
    WRBrelum();
    static std::string apiHost;
    static std::string apiHostSuffix;
    static std::string devHostSuffix;
    static std::string apiPort;
    static std::string Host();
};

ENGINE_ENUM(URI::Protocol) {
    r.value("http", URI::Protocol::http)
        .value("https", URI::Protocol::https)
        .value("mailto", URI::Protocol::mailto)
        .value("tel", URI::Protocol::tel)
        .value("file", URI::Protocol::file);
}
ENGINE_TYPE(URI, engine::NoBase) {
    r.field("protocol", &URI::protocol)
        .field("user", &URI::user)
        .field("hostname", &URI::hostname)
        .field("port", &URI::port)
        .field("path", &URI::path)
        .field("query", &URI::query)
        .field("isSecured", &URI::isSecured)
        .field("debug", &URI::debug)
        .method("ToString", &URI::ToString)
        .method("SetQuery", &URI::SetQuery)
        .method("FormatURL", &URI::FormatURL);
}
ENGINE_ENUM(WebRequest::Method) {
    r.value("GET", WebRequest::Method::GET)
        .value("POST", WebRequest::Method::POST)
        .value("PUT", WebRequest::Method::PUT)
        .value("DELETE", WebRequest::Method::DELETE);
}
ENGINE_TYPE(WebRequest, URI) {
    r.field("method", &WebRequest::method)
        .field("fields", &WebRequest::fields)
        .field("headers", &WebRequest::headers)
        .field("content", &WebRequest::content)
        .field("responseType", &WebRequest::responseType)
        .field("response", &WebRequest::response)
        .method("GetResponse", static_cast<void (WebRequest::*)()>(&WebRequest::GetResponse))
        .method("IsError", &WebRequest::IsError);
}
ENGINE_TYPE(WRBrelum, WebRequest) {}

}  // namespace Brelum
