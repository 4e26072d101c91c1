/*
 * Checks web requests from the text of their address to the reply of a real HTTPS server run
 * inside the test. The first tests need no network: they compare address strings, decipher secured
 * queries and look at the host chosen from the application settings. The others send a request,
 * poll it with Wait until it is done and only then read the result. Several settings are static
 * and shared by all tests, so whatever a test changes is put back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../persistence/https_server.hpp"
#include "connectors/web_request.hpp"
#include "persistence/crypt.hpp"
#include "platform/engine.hpp"
#include "platform/language.hpp"
#include "platform/log.hpp"
#include "runtime/app.hpp"
#include "runtime/converter.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;

namespace {

// Keeps the version text from before the test and restores it afterwards, and returns the
// application settings to no production and an empty ID, since these statics outlive the fixture.
struct Requests : ::testing::Test {
    engine::Engine eng;
    engine::LogCapture log;
    std::string savedVers;
    void SetUp() override {
        engine::Log::SetConsole(false);
        savedVers = Trigger::vers;
    }
    void TearDown() override {
        Trigger::vers = savedVers;
        App::_production = false;
        App::_ID.clear();
        engine::Log::SetConsole(true);
    }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so
    // the calling test goes on with its next line.
    static void Wait(engine::HttpRequest* r) {
        ASSERT_NE(r, nullptr);
        // Polls up to 20000 times with a sleep of 1 ms, so a request that never ends fails after
        // some 20 seconds or more instead of hanging the run.
        for (int i = 0; i < 20000 && !r->isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(r->isDone());
    }
};

}  // namespace

TEST_F(Requests, AddressTextAndEscaping) {
    URI u;
    EXPECT_EQ(u.ToString(), "");  // no host, no address
    u.hostname = "h";
    u.path = "a/b";
    u.query.Set("x", "1 2");
    u.query.Set("y", "");
    EXPECT_EQ(u.ToString(), "https://h/a/b/?x=1%202&y=");
    // ToString writes the closing slash back into `path`. The second call finds it there and adds
    // no other, so the address stays the same.
    EXPECT_EQ(u.path, "a/b/");
    EXPECT_EQ(u.ToString(), "https://h/a/b/?x=1%202&y=");
    URI mail;
    mail.protocol = URI::Protocol::mailto;
    mail.hostname = "ana@example.org";
    mail.query.Set("subject", "Hi there");
    EXPECT_EQ(mail.ToString(), "mailto:ana@example.org?subject=Hi%20there");
    URI bare;
    bare.hostname = "h";
    bare.user = "u";
    bare.port = "8443";
    // The question mark is written even when there is no query.
    EXPECT_EQ(bare.ToString(), "https://u@h:8443?");
    // Escaping works on UTF-8 bytes: the two bytes of the accented letter become %C3%A9, and the
    // zero-width space after it is dropped. The tilde is escaped, while -_.!*() stay as they are.
    EXPECT_EQ(URI::Escape("a+b \xC3\xA9\xE2\x80\x8B-_.!*()~"), "a%2Bb%20%C3%A9-_.!*()%7E");
    // Backslashes become slashes and http becomes https; an address already in that form is left
    // unchanged.
    EXPECT_EQ(URI::FormatURL("http:\\\\h\\p"), "https://h/p");
    EXPECT_EQ(URI::FormatURL("https://h/p"), "https://h/p");
}

TEST_F(Requests, SecuredQueriesAreCipheredUnderTheVersionText) {
    // Only the first 64 characters serve as the pass phrase: the text is deciphered below without
    // the tail.
    Trigger::vers = std::string(64, 'k') + "tail";
    URI u;
    u.hostname = "h";
    u.isSecured = true;
    std::string first = u.ToString(), second = u.ToString();
    const std::string prefix = "https://h?id=" + URI::Escape(URI::clientMarker) + "&query=";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_NE(first, second);  // a fresh vector every time
    // What follows the prefix is the ciphered query in hexadecimal. With no pairs set, the plain
    // text is the word null, not an empty text.
    auto plain = Crypt::AES(Crypt::Mode::Decrypt, Converter::HexToBin(first.substr(prefix.size())), std::string(64, 'k'));
    ASSERT_TRUE(plain);
    EXPECT_EQ(ToText(*plain), "null");
    u.query.Set("hash", "abc");
    std::string withPair = u.ToString();
    plain = Crypt::AES(Crypt::Mode::Decrypt, Converter::HexToBin(withPair.substr(prefix.size())), std::string(64, 'k'));
    EXPECT_EQ(ToText(*plain), "hash=abc");
    EXPECT_EQ(URI::clientMarker.size(), 21u);
    // The pass phrase never reaches the log, even in debug mode.
    u.debug = true;
    u.ToString();
    EXPECT_FALSE(log.contains(std::string(64, 'k')));
}

TEST_F(Requests, BrelumHostFromTheApplicationSettings) {
    struct Case {
        bool production;
        const char* id;
        // An ID goes in front of a suffix that depends on production. Without an ID, production
        // uses the plain host, and otherwise the user's name goes in front of the production
        // suffix.
        std::string host;
    } cases[] = {
        {true, "", WRBrelum::apiHost},
        {true, "42", "42" + WRBrelum::apiHostSuffix},
        {false, "", Environment::GetUser() + WRBrelum::apiHostSuffix},
        {false, "42", "42" + WRBrelum::devHostSuffix},
    };
    for (const Case& c : cases) {
        App::_production = c.production;
        App::_ID = c.id;
        // Created after the settings are in place, because the host is already chosen when the
        // constructor returns.
        WRBrelum r;
        EXPECT_EQ(r.hostname, c.host);
        EXPECT_TRUE(r.isSecured);
        EXPECT_EQ(r.protocol, URI::Protocol::https);
        EXPECT_EQ(r.method, WebRequest::Method::GET);
    }
    EXPECT_EQ(WRBrelum::apiHostSuffix.front(), '.');
}

TEST_F(Requests, SendsWithTheStandardHeadersAndReadsTheReply) {
    pt::HttpsServer https;
    std::string language, custom, method, body;
    // The routes end in a slash because the address gets one: the path `echo` is requested as
    // /echo/. The handlers fill local variables by reference, which are read only after Wait has
    // seen the exchange end.
    https.server->Get("/echo/", [&](const httplib::Request& req, httplib::Response& res) {
        language = req.get_header_value("Accept-Language");
        custom = req.get_header_value("X-Extra");
        res.set_content("line one<br>line two", "text/plain");
    });
    https.server->Put("/echo/", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        body = req.body;
        res.set_content("ok", "text/plain");
    });
    https.server->Get("/missing/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/plain");
    });
    engine::Device::setSystemLanguage(engine::SystemLanguage::French);
    WebRequest r;
    r.hostname = "127.0.0.1";
    r.port = std::to_string(https.port);
    r.path = "echo";
    r.headers.Set("X-Extra", "1");
    Wait(r.Send());
    r.GetResponse();
    EXPECT_FALSE(r.IsError());
    // GetResponse turns the <br> of the reply into a line break.
    EXPECT_EQ(r.response, "line one\nline two");
    EXPECT_EQ(language, "fr");
    EXPECT_EQ(custom, "1");
    engine::Device::setSystemLanguage(engine::SystemLanguage::English);

    r.method = WebRequest::Method::PUT;
    r.content = std::string("payload");
    Wait(r.Send());
    EXPECT_EQ(method, "PUT");
    EXPECT_EQ(body, "payload");

    // An HTTP error keeps the reply's text; a network error gives none.
    r.method = WebRequest::Method::GET;
    r.path = "missing";
    Wait(r.Send());
    r.GetResponse();
    EXPECT_TRUE(r.IsError());
    EXPECT_EQ(r.response, "no such page");
    EXPECT_EQ(r.request->error(), "HTTP/1.1 404 Not Found");

    WebRequest none;
    EXPECT_TRUE(none.IsError());  // no exchange yet
    // Without a host there is no address, so Send returns null and starts nothing.
    EXPECT_EQ(none.Send(), nullptr);
}

TEST_F(Requests, CertificatesAreChecked) {
    pt::HttpsServer https;
    https.server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    // Trusting nothing but the system's authorities: the self-signed server is refused.
    const std::string trusted = engine::HttpRequest::caFile;
    // Cleared only after the server is up and the old value is saved. It is put back before the
    // second request, which succeeds because of it.
    engine::HttpRequest::caFile.clear();
    engine::HttpRequest untrusted(engine::HttpRequest::Method::Get, https.base() + "/");
    untrusted.Send();
    Wait(&untrusted);
    EXPECT_TRUE(untrusted.isNetworkError());
    EXPECT_FALSE(untrusted.error().empty());
    engine::HttpRequest::caFile = trusted;
    engine::HttpRequest fine(engine::HttpRequest::Method::Get, https.base() + "/");
    fine.Send();
    Wait(&fine);
    EXPECT_EQ(fine.data(), "hi");
    EXPECT_EQ(fine.responseCode(), 200);
    EXPECT_EQ(fine.responseHeader("content-type"), "text/plain");
}

TEST_F(Requests, ASilentServerEndsInTheTimeout) {
    pt::HttpsServer https;
    https.server->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    const double saved = engine::HttpRequest::timeoutSeconds;
    // The handler sleeps for 1.5 seconds, so a limit of 0.3 ends the request well before the
    // reply. The old limit returns once the request is done, ahead of the checks.
    engine::HttpRequest::timeoutSeconds = 0.3;
    engine::HttpRequest r(engine::HttpRequest::Method::Get, https.base() + "/slow");
    r.Send();
    Wait(&r);
    engine::HttpRequest::timeoutSeconds = saved;
    EXPECT_TRUE(r.isNetworkError());
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}
