#include "install/download/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/trovane.h"
#include "install/download/download_failure.h"
#include "platform/cert_store.h"
#include "platform/error.h"

namespace {

using install::DownloadFailure;
using install::FailureStage;

// The latest error of OpenSSL's queue as text, emptying the queue.
std::string openssl_error(const std::string& fallback) {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::FILE* open_for_reading(const std::filesystem::path& file) {
#ifdef _WIN32
  return _wfopen(file.c_str(), L"rb");
#else
  return std::fopen(file.c_str(), "rb");
#endif
}

std::string read_whole_file(const std::filesystem::path& file) {
  const auto fail = [&file](const char* what) {
    const int error = errno;
    return DownloadFailure(install::Fault{FailureStage::trust},
                           std::string("cannot ") + what + " the CA bundle " + file.string() +
                               ": " + (error ? std::strerror(error) : "unknown error"));
  };
  errno = 0;
  std::FILE* in = open_for_reading(file);
  if (!in) throw fail("open");
  std::string content;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(in);
  const int error = errno;
  std::fclose(in);
  errno = error;
  if (failed) throw fail("read");
  return content;
}

}  // namespace

TlsContext::~TlsContext() {
  X509_STORE_free(store_);
}

std::unique_ptr<TlsContext> TlsContext::empty() {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  return std::unique_ptr<TlsContext>(new TlsContext(store));
}

std::unique_ptr<TlsContext> TlsContext::from_pem_file(const std::filesystem::path& file) {
  const std::string pem = read_whole_file(file);
  const install::Fault refused{FailureStage::trust, false, true};
  auto context = empty();
  if (!context) throw DownloadFailure(refused, openssl_error("cannot make a certificate store"));

  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* infos =
      bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!infos) {
    throw DownloadFailure(refused, "the CA bundle " + file.string() +
                                       " is not valid PEM: " + openssl_error("unreadable"));
  }
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509* cert = sk_X509_INFO_value(infos, i)->x509;
    if (cert && X509_STORE_add_cert(context->store_, cert) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (added == 0) {
    throw DownloadFailure(refused, "the CA bundle " + file.string() +
                                       " holds no certificate: " + openssl_error("none found"));
  }
  return context;
}

std::unique_ptr<TlsContext> TlsContext::from_default_trust() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    ERR_clear_error();
    return nullptr;
  }
  std::unique_ptr<TlsContext> context;
  if (SSL_CTX_set_default_verify_paths(ctx) == 1) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    if (store && X509_STORE_up_ref(store) == 1) context.reset(new TlsContext(store));
  }
  SSL_CTX_free(ctx);
  ERR_clear_error();
  // Only what the store holds now counts: a hashed directory is read later, on demand.
  int ca_count = 0;
  if (context) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(context->store_);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
      if (cert && X509_check_ca(cert) > 0) ++ca_count;
    }
  }
  return ca_count > 0 ? std::move(context) : nullptr;
}

std::unique_ptr<TlsContext> TlsContext::from_system_stores(platform::CertificateStores& stores,
                                                           install::StoreSelection selection) {
  if (!stores.offered()) return nullptr;
  auto context = empty();
  if (!context) return nullptr;
  int certs_loaded = 0;
  for (const char* store_name : {"CA", "ROOT", "AuthRoot"}) {
    std::vector<platform::StoreCertificate> entries;
    try {
      entries = stores.enumerate(store_name);
    } catch (const platform::Error&) {
      return nullptr;  // one store missing makes the whole source untrustworthy
    }
    for (const auto& entry : entries) {
      if (install::takes(selection, entry) && context->add_der(entry.der)) ++certs_loaded;
    }
  }
  return certs_loaded > 0 ? std::move(context) : nullptr;
}

bool TlsContext::add_der(const std::vector<unsigned char>& der) {
  const unsigned char* bytes = der.data();
  X509* cert = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  const bool added = cert && X509_STORE_add_cert(store_, cert) == 1;
  X509_free(cert);
  ERR_clear_error();
  return added;
}

std::vector<std::string> TlsContext::subjects() const {
  std::vector<std::string> names;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store_);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    if (!cert) continue;
    char* line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
    names.emplace_back(line ? line : "");
    OPENSSL_free(line);
  }
  return names;
}

void TlsContext::apply_to(SSL_CTX* ctx) const {
  SSL_CTX_set1_cert_store(ctx, store_);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
}

namespace {

std::unique_ptr<TlsContext> first_trust_source(Trovane& app) {
  if (app.settings().ca_bundle) return TlsContext::from_pem_file(*app.settings().ca_bundle);
  if (auto context = TlsContext::from_default_trust()) return context;
  for (auto selection :
       {install::StoreSelection::server_authentication, install::StoreSelection::all_x509}) {
    if (auto context = TlsContext::from_system_stores(app.system().stores, selection)) {
      return context;
    }
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<TlsContext> Trovane::_create_tls_context() {
  std::unique_ptr<TlsContext> context = first_trust_source(*this);
  if (!context) return nullptr;
  // An inspecting proxy or antivirus re-signs every site with a CA that administrators put into
  // Windows' stores: where the chosen certificates do not know a chain's issuer, Windows decides.
  context->on_unknown_issuer([this](const UnknownIssuer& chain) -> std::optional<bool> {
    platform::CertificateStores& stores = system().stores;
    if (!stores.offered()) return std::nullopt;
    bool trusted = false;
    try {
      trusted = stores.trusts_server_chain(chain.chain, chain.host);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (trusted && inspected_hosts_.insert(chain.host).second) {
      _log("[*] The connection to " + chain.host + " is inspected by " + chain.issuer +
           ", which Windows trusts; the archive and its published SHA-256 both come through "
           "it.");
    }
    return trusted;
  });
  return context;
}
