// The certificates that one download trusts, and the choice of where they come from.
//
// A TlsContext owns an OpenSSL certificate store. The HTTPS transfer puts that store into the
// TLS context of every connection it makes (redirect targets included) with peer verification
// required; the HTTP client checks the host name of each hop and sends it as SNI.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/download/trust_filter.h"

typedef struct x509_store_st X509_STORE;
typedef struct ssl_ctx_st SSL_CTX;

namespace platform {
class CertificateStores;
}

// A server's chain whose issuer these certificates do not know.
struct UnknownIssuer {
  std::string host;    // the host name asked for
  std::string issuer;  // the common name (else the whole name) of the CA that issued the chain
  std::vector<std::vector<unsigned char>> chain;  // as the server sent it, DER, its own first
};

// Asked when a chain fails for want of its issuer: true when the system trusts it after all,
// false when it refuses it, none when there is no system to ask (the chain then stays refused).
using IssuerCheck = std::function<std::optional<bool>(const UnknownIssuer&)>;

class TlsContext {
 public:
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // Trusts nothing yet; null when OpenSSL cannot make the store.
  static std::unique_ptr<TlsContext> empty();

  // Exactly the certificates of a PEM file. Throws install::DownloadFailure: an other failure
  // when the file cannot be opened or read, a TLS failure when OpenSSL refuses its contents
  // (damaged PEM, or no certificate at all).
  static std::unique_ptr<TlsContext> from_pem_file(const std::filesystem::path& file);

  // OpenSSL's default trust for clients (SSL_CERT_FILE / SSL_CERT_DIR, else the system's);
  // null when it holds no CA certificate now (a hashed directory loaded on demand counts
  // nothing) or making it fails.
  static std::unique_ptr<TlsContext> from_default_trust();

  // The entries of the Windows stores "CA", "ROOT" and "AuthRoot" that `selection` takes;
  // certificates that OpenSSL refuses are skipped. Null when none was added, when the stores
  // are not offered or any one of them fails to enumerate.
  static std::unique_ptr<TlsContext> from_system_stores(platform::CertificateStores& stores,
                                                        install::StoreSelection selection);

  // Adds a DER certificate; false when OpenSSL refuses it.
  bool add_der(const std::vector<unsigned char>& der);

  // The certificates held, as their subject names ("CN=Trovane Test CA").
  std::vector<std::string> subjects() const;
  std::size_t certificate_count() const { return subjects().size(); }

  // Makes `ctx` trust exactly these certificates and require a verified peer.
  void apply_to(SSL_CTX* ctx) const;

  // Where these certificates cannot vouch for a chain because its issuer is unknown to them (an
  // HTTPS-inspecting proxy's own CA), `check` decides.
  void on_unknown_issuer(IssuerCheck check) { issuer_check_ = std::move(check); }
  const IssuerCheck& issuer_check() const { return issuer_check_; }

 private:
  explicit TlsContext(X509_STORE* store) : store_(store) {}
  X509_STORE* store_;
  IssuerCheck issuer_check_;
};
