#include "TestCertificate.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quillet::backend::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The certificate is both issuer and subject because it signs itself. X509_add_ext stores a copy,
// so the extension is freed here whether or not adding worked.
bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

}  // namespace

bool WriteSelfSignedCertificate(const std::filesystem::path& folder, std::string& certFile,
                                std::string& keyFile) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertFree> cert(X509_new());
    if (!key || !cert) return false;
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The name still belongs to the certificate, so it is edited in place and not freed.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last because the signature covers the fields and extensions set before it.
    if (!AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
        !AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;
    certFile = (folder / "cert.pem").string();
    keyFile = (folder / "key.pem").string();
    std::unique_ptr<FILE, FileClose> certOut(std::fopen(certFile.c_str(), "w"));
    std::unique_ptr<FILE, FileClose> keyOut(std::fopen(keyFile.c_str(), "w"));
    return certOut && keyOut && PEM_write_X509(certOut.get(), cert.get()) == 1 &&
           PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
               1;
}

}  // namespace quillet::backend::test
