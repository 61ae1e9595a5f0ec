#pragma once
// A certificate authority made in the test and the server certificates it signs (valid, for
// another host, expired), written where a client can be told to trust the CA; the servers
// are cpp-httplib's TLS server on loopback.

#include <arpa/inet.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tls_cert.h"

namespace test_http {

namespace detail {
inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

inline std::string pem_of(X509* cert) {
    BIO* mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(mem, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(mem, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(mem);
    return out;
}
}  // namespace detail

// A root CA (self-signed, CA:TRUE) with its PEM file in the test's temporary folder.
struct TestCa {
    TlsIdentity id;
    std::string pem_path;
    int next_serial = 2;

    explicit TestCa(const std::string& name = "Skins Test CA") {
        id.key = EVP_EC_gen("P-256");
        id.cert = X509_new();
        X509_set_version(id.cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(id.cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(id.cert), 24 * 3600);
        X509_set_pubkey(id.cert, id.key);
        X509_NAME* subject = X509_get_subject_name(id.cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()),
                                   -1, -1, 0);
        X509_set_issuer_name(id.cert, subject);
        detail::add_extension(id.cert, id.cert, NID_basic_constraints, "critical,CA:TRUE");
        detail::add_extension(id.cert, id.cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_sign(id.cert, id.key, EVP_sha256());
        id.cert_pem = detail::pem_of(id.cert);
        static int made = 0;
        pem_path = (std::filesystem::temp_directory_path() /
                    ("skins_test_ca_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + ".pem"))
                       .string();
        std::ofstream(pem_path, std::ios::binary | std::ios::trunc) << id.cert_pem;
    }

    // A server certificate for `names` (host names and IP addresses), valid from
    // `from_seconds` to `to_seconds` around now.
    TlsIdentity issue(const std::vector<std::string>& names, long from_seconds = -3600, long to_seconds = 24 * 3600) {
        TlsIdentity leaf;
        leaf.key = EVP_EC_gen("P-256");
        leaf.cert = X509_new();
        X509_set_version(leaf.cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(leaf.cert), next_serial++);
        X509_gmtime_adj(X509_getm_notBefore(leaf.cert), from_seconds);
        X509_gmtime_adj(X509_getm_notAfter(leaf.cert), to_seconds);
        X509_set_pubkey(leaf.cert, leaf.key);
        X509_NAME* subject = X509_get_subject_name(leaf.cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(names.front().c_str()), -1, -1, 0);
        X509_set_issuer_name(leaf.cert, X509_get_subject_name(id.cert));
        std::string alt;
        for (const auto& n : names) {
            in_addr a{};
            if (!alt.empty()) alt += ",";
            alt += (inet_pton(AF_INET, n.c_str(), &a) == 1 ? "IP:" : "DNS:") + n;
        }
        detail::add_extension(leaf.cert, id.cert, NID_subject_alt_name, alt.c_str());
        detail::add_extension(leaf.cert, id.cert, NID_ext_key_usage, "serverAuth");
        X509_sign(leaf.cert, id.key, EVP_sha256());
        leaf.cert_pem = detail::pem_of(leaf.cert);
        return leaf;
    }
};

// cpp-httplib's TLS server with this certificate (the server keeps its own references).
inline std::unique_ptr<httplib::SSLServer> tls_server(const TlsIdentity& identity) {
    return std::make_unique<httplib::SSLServer>(identity.cert, identity.key);
}

}  // namespace test_http
