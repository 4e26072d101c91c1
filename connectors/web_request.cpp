/*
 * Builds the address text with its plain or ciphered query, and turns a request record into a
 * running HTTP exchange. Send() asks ToString() for the address, which runs SetQuery() and so also
 * settles whether the cipher was refused; that flag means something only after this step. Send()
 * returns without waiting for the reply, so callers let the exchange finish before they use
 * GetResponse() or IsError().
 */
#include "connectors/web_request.hpp"

#include <cstdlib>

#include "persistence/crypt.hpp"
#include "persistence/formatter.hpp"
#include "platform/language.hpp"
#include "runtime/app.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

std::string fromEnv(const char* name, const char* fallback) {
    // A variable that is set but empty counts as unset.
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so it ends even when `with` contains `what`.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

// These settings are read once during static initialisation; changing the environment later has no
// effect.
std::string URI::clientMarker = fromEnv("BRELUM_CLIENT_MARKER", "Brelum Runtime Client");
std::string WRBrelum::apiHost = fromEnv("BRELUM_API_HOST", "api.brelum.example");
std::string WRBrelum::apiHostSuffix = fromEnv("BRELUM_API_HOST_SUFFIX", ".api.brelum.example");
std::string WRBrelum::devHostSuffix = fromEnv("BRELUM_DEV_HOST_SUFFIX", ".dev.brelum.example");
std::string WRBrelum::apiPort = fromEnv("BRELUM_API_PORT", "");

// ---------------- URI ----------------

std::string URI::GetScheme(Protocol p) {
    switch (p) {
        case Protocol::http: return "http://";
        case Protocol::https: return "https://";
        case Protocol::mailto: return "mailto:";
        case Protocol::tel: return "tel:";
        case Protocol::file: return "file:///";
    }
    return "";
}

std::string URI::ToString() {
    // Returns before SetQuery() runs, so `cipherRefused_` keeps its earlier value; Send()
    // therefore tests for an empty address first.
    if (hostname.empty()) return "";
    std::string out = GetScheme(protocol);
    if (!user.empty()) out += user + "@";
    out += hostname;
    if (!port.empty()) out += ":" + port;
    if (!path.empty()) {
        // The slash is stored in `path` itself, so repeated calls add no second one: "a/b" gives
        // "/a/b/" each time.
        if (path.back() != '/') path += '/';
        out += "/" + path;
    }
    out += SetQuery();
    return out;
}

std::string URI::Escape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xE2\x80\x8B") == 0) {  // zero-width space: dropped
            // Together with the loop's own step this passes all three bytes of the character.
            i += 2;
            continue;
        }
        // The byte must be unsigned, or bytes from 0x80 up could give a negative index into `hex`.
        // The two bytes C3 A9 of "é" become "%C3%A9".
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '!' || c == '*' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += "%20";
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string URI::FormatKeyValuePair(const Pairs& pairs, std::string_view firstSeparator, std::string_view format,
                                    std::string_view separator, bool withEmpty) {
    if (pairs.isNull()) return "";
    Pairs escaped;
    // Escaping comes before formatting, so a "&" or "=" inside a value cannot be taken for a
    // separator: "a&b" becomes "a%26b".
    for (const auto& [k, v] : pairs.storage()->entries()) escaped.Set(Escape(k.ToString()), Escape(v.ToString()));
    return Formatter::FormatKeyValue(escaped, firstSeparator, format, separator, withEmpty);
}

std::optional<std::string> URI::QueryPassword() {
    if (Trigger::vers.size() < 64) return std::nullopt;
    return Trigger::vers.substr(0, 64);
}

std::optional<std::string> URI::CipheredQuery(const std::string& queryText) const {
    std::optional<std::string> password = QueryPassword();
    if (!password) return std::nullopt;
    // The query text arrives already escaped. The word "null" stands in for an empty one, so the
    // cipher is not given empty text.
    auto cipher = Crypt::AES(Crypt::Mode::Encrypt, queryText.empty() ? std::string("null") : queryText, *password);
    if (!cipher) return std::nullopt;
    Pairs pairs;
    pairs.Set("id", clientMarker);
    // Hexadecimal digits pass through Escape() unchanged.
    pairs.Set("query", Converter::BinToHex(*cipher));
    return FormatKeyValuePair(pairs, "", "{0}={1}", "&", true);
}

std::string URI::SetQuery() {
    std::string text = FormatKeyValuePair(query, "", "{0}={1}", "&", true);
    // Cleared on each call, so an earlier refusal does not block a request that now has its pass
    // phrase.
    cipherRefused_ = false;
    if (isSecured) {
        std::optional<std::string> ciphered = CipheredQuery(text);
        if (!ciphered) {
            cipherRefused_ = true;
            // Leaves the plain query out of the address; this covers a missing pass phrase as well
            // as a failed encryption.
            return "?";
        }
        text = *ciphered;
        if (debug) Debugger::Log("Ciphered Query = " + text);
    }
    return "?" + text;
}

std::string URI::FormatURL(std::string url) {
    replaceAll(url, "\\", "/");
    // Text that already reads "https:" does not contain "http:" and stays unchanged.
    replaceAll(url, "http:", "https:");
    return url;
}

// ---------------- WebRequest ----------------

std::optional<std::string> WebRequest::GetContent() const {
    if (content.isNull()) return std::nullopt;
    if (const std::string* s = content.get<std::string>()) {
        if (s->empty()) return std::nullopt;
        return *s;
    }
    // Only a list of bytes is sent raw, zero bytes included; a list of another element type falls
    // through to its text form.
    if (const engine::ValueList* l = content.asList(); l && l->elementType == engine::Types::Byte()) {
        std::string bytes;
        bytes.reserve(l->items.size());
        for (const engine::Value& b : l->items) bytes += static_cast<char>(b.asInt64());
        if (bytes.empty()) return std::nullopt;
        return bytes;
    }
    return content.ToString();
}

engine::HttpRequest* WebRequest::Send() {
    // Dropping the old exchange first means a refused Send() leaves `request` empty, and IsError()
    // then reports true.
    request.reset();
    // Must come before the test of `cipherRefused_`, which this call updates.
    const std::string address = ToString();
    if (address.empty()) {
        Debugger::LogError("WebRequest without host: nothing sent");
        return nullptr;
    }
    if (cipherRefused_) {
        Debugger::LogError("WebRequest not sent: the ciphered query needs the version text of 64 characters");
        return nullptr;
    }
    using M = engine::HttpRequest::Method;
    const M m = method == Method::POST ? M::Post : method == Method::PUT ? M::Put : method == Method::DELETE ? M::Delete : M::Get;
    auto r = std::make_shared<engine::HttpRequest>(m, address);
    std::optional<std::string> body = GetContent();
    if (method == Method::POST) {
        if (!fields.isNull())
            for (const auto& [k, v] : fields.storage()->entries()) r->form.emplace_back(k.ToString(), v.ToString());
        if (body || !r->form.empty()) r->body = body;
        // A POST with neither content nor form fields gets an empty body; with form fields alone
        // the body stays unset.
        if (!body && r->form.empty()) r->body = std::string();
    } else if (method == Method::PUT) {
        // A PUT ignores `fields` and has a body even without content. A GET or DELETE sends
        // neither content nor fields.
        r->body = body.value_or("");
    } else if (method == Method::DELETE) {
        r->collectBody = false;
    }
    // Standard headers first; a custom header of the same name replaces one.
    r->headers.emplace_back("Accept-Language", Converter::SystemLanguageToIsoCode());
    if (!headers.isNull())
        for (const auto& [k, v] : headers.storage()->entries()) {
            const std::string name = k.ToString();
            // Erasing yields the next position, so the iterator steps on only when nothing was
            // removed.
            for (auto it = r->headers.begin(); it != r->headers.end();)
                it = it->first == name ? r->headers.erase(it) : it + 1;
            r->headers.emplace_back(name, v.ToString());
        }
    if (debug) Debugger::Log(body ? "Content : " + *body : std::string("Content : null"));
    r->Send();
    // This object shares ownership of the exchange, while the caller gets a bare pointer; the next
    // Send() releases this share, so that pointer should not be kept beyond it.
    request = std::move(r);
    return request.get();
}

std::string WebRequest::GetResponse(const engine::HttpRequest* r) {
    // An HTTP error status is not excluded here, so the server's error text is returned like any
    // other reply.
    if (!r || !r->isDone() || r->isNetworkError() || r->data().empty()) return "";
    std::string text = r->data();
    replaceAll(text, "<br>", "\n");
    return text;
}

std::string WebRequest::GetResponseData() const {
    if (!request || !request->isDone()) return "";
    // The body as received, with "<br>" left in place and no check for errors.
    return request->data();
}

bool WebRequest::IsError() const {
    // An exchange still running also counts as an error, so ask only once it is done.
    return !request || !request->isDone() || request->isNetworkError() || request->isHttpError();
}

// ---------------- WRBrelum ----------------

std::string WRBrelum::Host() {
    if (App::_production) return App::_ID.empty() ? apiHost : App::_ID + apiHostSuffix;
    return App::_ID.empty() ? Environment::GetUser() + apiHostSuffix : App::_ID + devHostSuffix;
}

WRBrelum::WRBrelum() {
    // These are ordinary members that Send() reads at each call, so a caller can still change them
    // after construction.
    isSecured = true;
    protocol = Protocol::https;
    hostname = Host();
    port = apiPort;
}

}  // namespace Brelum
