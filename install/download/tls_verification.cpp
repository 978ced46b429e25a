#include "install/download/tls_verification.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <exception>

#include "install/download/curl_option.h"

namespace install {
namespace {

int ssl_watch_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Every byte read from the connection, also a piece of a TLS record or of a header line, is
// data that keeps the transfer alive.
long on_bio(BIO* bio, int operation, const char*, std::size_t, int, long, int result,
            std::size_t* processed) {
  if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed && *processed > 0) {
    reinterpret_cast<TlsWatch*>(BIO_get_callback_arg(bio))->bytes_arrived();
  }
  return result;
}

// libcurl gives each TLS session its reading BIO before the handshake starts: hooked there, the
// idle timer sees bytes as they arrive, not records or header lines once they are complete.
void on_tls_info(const SSL* ssl, int where, int value) {
  auto* watch =
      static_cast<TlsWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ssl_watch_index()));
  if (!watch) return;
  if (where & SSL_CB_HANDSHAKE_START) {
    BIO* bio = SSL_get_rbio(ssl);
    if (bio && BIO_get_callback_ex(bio) != on_bio) {
      BIO_set_callback_ex(bio, on_bio);
      BIO_set_callback_arg(bio, reinterpret_cast<char*>(watch));
    }
  }
  if ((where & SSL_CB_ALERT) && (value >> 8) == SSL3_AL_FATAL) watch->fatal_alert = true;
}

// The verification errors of a chain whose issuer the trust does not hold.
bool issuer_unknown(int error) {
  return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

std::string name_text(X509_NAME* name) {
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* text = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (length > 0) {
      std::string common_name(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
      OPENSSL_free(text);
      return common_name;
    }
    OPENSSL_free(text);
  }
  char* line = X509_NAME_oneline(name, nullptr, 0);
  std::string whole = line ? line : "an unnamed CA";
  OPENSSL_free(line);
  return whole;
}

// The chain as the server sent it, and the CA at its top: the issuer of its last certificate
// (the subject, when that one issued itself).
UnknownIssuer describe_chain(X509_STORE_CTX* ctx, const std::string& host) {
  UnknownIssuer chain{host, {}, {}};
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ctx);
  X509* top = X509_STORE_CTX_get0_cert(ctx);
  for (int i = 0; sent && i < sk_X509_num(sent); ++i) {
    X509* cert = sk_X509_value(sent, i);
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) continue;
    chain.chain.emplace_back(der, der + length);
    OPENSSL_free(der);
    top = cert;
  }
  if (top) chain.issuer = name_text(X509_get_issuer_name(top));
  return chain;
}

// The trust decides first; where it does not know a chain's issuer, the system may vouch for it.
int verify_peer_chain(X509_STORE_CTX* ctx, void* user) {
  auto* watch = static_cast<TlsWatch*>(user);
  if (X509_verify_cert(ctx) == 1) return 1;
  const IssuerCheck& check = watch->trust->issuer_check();
  if (!check || !issuer_unknown(X509_STORE_CTX_get_error(ctx))) return 0;
  UnknownIssuer chain = describe_chain(ctx, watch->host);
  std::optional<bool> trusted;
  try {
    trusted = check(chain);
  } catch (const std::exception&) {
    trusted.reset();
  }
  if (!trusted) return 0;
  if (*trusted) {
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
  }
  chain.chain.clear();
  watch->refused_issuer = std::move(chain);
  return 0;
}

// Every new connection, redirect targets included, gets the same trust.
CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
  auto* watch = static_cast<TlsWatch*>(user);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  watch->trust->apply_to(ctx);
  if (watch->trust->issuer_check()) SSL_CTX_set_cert_verify_callback(ctx, verify_peer_chain, watch);
  SSL_CTX_set_ex_data(ctx, ssl_watch_index(), watch);
  SSL_CTX_set_info_callback(ctx, on_tls_info);
  return CURLE_OK;
}

}  // namespace

void watch_tls(void* handle, TlsWatch& watch) {
  CURL* curl = handle;
  const auto set = [curl](CURLoption option, auto value) { set_option(curl, option, value); };
  // Only the chosen trust: without these libcurl loads its own CA file into our store.
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
  set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&watch));
}

void adopt_tls_session(void* curl, TlsWatch& watch) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || !tls ||
      tls->backend != CURLSSLBACKEND_OPENSSL || !tls->internals) {
    return;
  }
  SSL* ssl = static_cast<SSL*>(tls->internals);
  SSL_CTX_set_ex_data(SSL_get_SSL_CTX(ssl), ssl_watch_index(), &watch);
  BIO* bio = SSL_get_rbio(ssl);
  if (bio && BIO_get_callback_ex(bio) == on_bio) {
    BIO_set_callback_arg(bio, reinterpret_cast<char*>(&watch));
  }
}

}  // namespace install
