/*
 * Makes a P-256 key and a certificate signed with that same key, and returns both with the
 * certificate's PEM text, which a client can be given as its trusted root. The returned object
 * owns the two OpenSSL handles; it can be moved but not copied, so each is freed once. The list of
 * names must not be empty, since its first entry becomes the subject.
 */
#pragma once
// A self-signed certificate made in the test, for a loopback TLS server.

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

namespace test_http {

struct TlsIdentity {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::string cert_pem;
    TlsIdentity() = default;
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;
    TlsIdentity(TlsIdentity&& o) noexcept : cert(o.cert), key(o.key), cert_pem(std::move(o.cert_pem)) {
        // The source gives up its handles, and its destructor then frees null, which OpenSSL
        // accepts.
        o.cert = nullptr;
        o.key = nullptr;
    }
    ~TlsIdentity() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Valid for the given host names and IP addresses (the first is also the subject's name).
inline TlsIdentity make_self_signed(const std::vector<std::string>& names) {
    TlsIdentity id;
    id.key = EVP_EC_gen("P-256");
    id.cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(id.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(id.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(id.cert), 24 * 3600);
    X509_set_pubkey(id.cert, id.key);
    X509_NAME* subject = X509_get_subject_name(id.cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(names.front().c_str()), -1, -1, 0);
    X509_set_issuer_name(id.cert, subject);

    std::string alt;
    for (const auto& n : names) {
        in_addr a{};
        if (!alt.empty()) alt += ",";
        alt += (inet_pton(AF_INET, n.c_str(), &a) == 1 ? "IP:" : "DNS:") + n;
    }
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, id.cert, id.cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, alt.c_str())) {
        X509_add_ext(id.cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers all the fields, so anything added to the certificate has to come before
    // this.
    X509_sign(id.cert, id.key, EVP_sha256());

    BIO* mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(mem, id.cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(mem, &data);
    // The data pointer refers to the BIO's own buffer, so the text is copied before the BIO is
    // freed.
    id.cert_pem.assign(data, static_cast<std::size_t>(n));
    BIO_free(mem);
    return id;
}

}  // namespace test_http
