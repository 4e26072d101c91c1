// A real HTTPS server on 127.0.0.1 for the tests that talk to a peer: a
// self-signed certificate for the address 127.0.0.1 is made at start, and
// the platform's HTTP client is told to trust that certificate alone, for the
// life of the server object.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/http.hpp"

namespace pt {

// Owns the listening thread, the server object and a temporary folder with the certificate and
// key. The trusted certificate path is a static of HttpRequest, so servers that overlap must be
// destroyed in reverse order of creation for the right path to come back.
class HttpsServer {
public:
    // Owned here and deleted in the destructor; tests add their request handlers through it.
    httplib::SSLServer* server = nullptr;
    int port = 0;
    std::string certFile, keyFile;

    HttpsServer() {
        namespace fs = std::filesystem;
        static int n = 0;
        // Process id plus counter keep folders apart, both between parallel test processes and
        // between servers of one process.
        fs::path dir = fs::temp_directory_path() / ("brelum_tls_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        fs::create_directories(dir);
        dir_ = dir.string();
        certFile = (dir / "cert.pem").string();
        keyFile = (dir / "key.pem").string();
        // Both files must exist before the server is constructed, since it loads them by path.
        makeCertificate();
        server = new httplib::SSLServer(certFile.c_str(), keyFile.c_str());
        // The system picks a free port, which is known before the thread starts to listen.
        port = server->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server->listen_after_bind(); });
        // Waits at most about one second, 500 times 2 ms, for the thread to enter its accept loop.
        for (int i = 0; i < 500 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        previousCa_ = engine::HttpRequest::caFile;
        engine::HttpRequest::caFile = certFile;
    }
    ~HttpsServer() {
        // Stopping makes the listen call return; only then can the join finish, and only after the
        // join may the server be deleted.
        server->stop();
        if (thread_.joinable()) thread_.join();
        delete server;
        engine::HttpRequest::caFile = previousCa_;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }

private:
    std::thread thread_;
    std::string dir_, previousCa_;

    void makeCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, which extensions need.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Starts a minute in the past to tolerate small clock differences, and ends an hour from
        // now.
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, which makes the certificate its own authority.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        const std::pair<int, const char*> exts[] = {{NID_subject_alt_name, "IP:127.0.0.1"},
                                                    {NID_basic_constraints, "critical,CA:TRUE"},
                                                    {NID_key_usage, "critical,digitalSignature,keyCertSign"}};
        for (const auto& [nid, value] : exts) {
            X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, e, -1);
            X509_EXTENSION_free(e);
        }
        // The signature covers the fields and extensions, so it has to come after all of them are
        // set.
        X509_sign(x, key, EVP_sha256());
        FILE* f = std::fopen(certFile.c_str(), "wb");
        PEM_write_X509(f, x);
        std::fclose(f);
        f = std::fopen(keyFile.c_str(), "wb");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};

}  // namespace pt
