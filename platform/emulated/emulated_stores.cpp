/*
 * Holds certificate stores supplied by a test and uses OpenSSL to decide whether a server's chain
 * is trusted for a host. Until supply() is first called, enumerate() throws; afterwards each
 * supply() replaces the whole set. The trust decision reads the stores only through enumerate(),
 * so a store marked as failing makes it throw rather than answer false.
 */
#include "platform/emulated/emulated_stores.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "platform/error.h"
#include "platform/winpath.h"

namespace platform::emulated {

bool EmulatedStores::offered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offered_;
}

std::vector<StoreCertificate> EmulatedStores::enumerate(const std::string& store_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!offered_) {
    throw Error(ErrorKind::other,
                "the system certificate stores are not available on the emulated Windows");
  }
  const std::string key = winpath::to_lower(store_name);
  // The failing set is consulted first, so a store listed there fails even if certificates were
  // supplied for it.
  if (failing_.count(key)) {
    throw Error(ErrorKind::access_denied,
                "open the certificate store " + store_name + ": Access is denied.");
  }
  const auto found = stores_.find(key);
  return found == stores_.end() ? std::vector<StoreCertificate>{} : found->second;
}

namespace {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
// Frees the certificates together with the stack, so the stack must own each certificate pushed
// onto it.
struct StackFree {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};

// d2i_X509 advances the pointer it is given, hence the local copy. Bytes that do not parse give a
// null pointer, which callers must test.
std::unique_ptr<X509, X509Free> parse_der(const std::vector<unsigned char>& der) {
  const unsigned char* bytes = der.data();
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

}  // namespace

// The mutex is not held here because enumerate() takes it on each call, and locking it twice would
// deadlock.
bool EmulatedStores::trusts_server_chain(const std::vector<std::vector<unsigned char>>& chain,
                                         const std::string& host) {
  if (chain.empty()) return false;
  std::unique_ptr<X509_STORE, StoreFree> anchors(X509_STORE_new());
  std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
  if (!anchors || !intermediates) throw Error(ErrorKind::other, "out of memory");
  // A certificate in "Disallowed" (the same bytes, as Windows matches its thumbprint) takes no
  // part in any chain, not even as one the server sent.
  std::vector<std::vector<unsigned char>> disallowed;
  for (const auto& entry : enumerate("Disallowed")) disallowed.push_back(entry.der);
  const auto is_disallowed = [&](const std::vector<unsigned char>& der) {
    return std::find(disallowed.begin(), disallowed.end(), der) != disallowed.end();
  };
  // Only a disallowed leaf settles the answer at once. Other disallowed certificates are merely
  // left out, so another path to an anchor may still succeed.
  if (is_disallowed(chain.front())) return false;
  // A store entry serves a server's chain only when its enhanced-key-usage property allows
  // server authentication: Windows asks the engine for a chain valid for that use.
  const auto usable = [&](const StoreCertificate& entry) {
    return entry.encoding == CertEncoding::x509_asn && trusted_for(entry, kServerAuthOid) &&
           !is_disallowed(entry.der);
  };
  for (const char* name : {"ROOT", "AuthRoot"}) {
    for (const auto& entry : enumerate(name)) {
      if (!usable(entry)) continue;
      // The store takes its own reference, so `cert` still releases the one it holds.
      if (auto cert = parse_der(entry.der)) X509_STORE_add_cert(anchors.get(), cert.get());
    }
  }
  const auto add_intermediate = [&](const std::vector<unsigned char>& der) {
    // Pushing hands the pointer itself to the stack, so ownership is released only after a
    // successful push; otherwise `cert` frees it.
    if (auto cert = parse_der(der); cert && sk_X509_push(intermediates.get(), cert.get()) > 0) {
      cert.release();
    }
  };
  for (const auto& entry : enumerate("CA")) {
    if (usable(entry)) add_intermediate(entry.der);
  }
  // Starts at 1 because the leaf at index 0 is passed to the verification separately.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (!is_disallowed(chain[i])) add_intermediate(chain[i]);
  }
  auto leaf = parse_der(chain.front());
  // Declared last so that it is freed first: the context borrows the anchors, leaf and
  // intermediates without owning them.
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!leaf || !ctx ||
      X509_STORE_CTX_init(ctx.get(), anchors.get(), leaf.get(), intermediates.get()) != 1) {
    ERR_clear_error();
    return false;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  // Parsing fails when `host` is not an IP address literal, and the certificate is then matched
  // against it as a DNS name.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  const bool trusted = X509_verify_cert(ctx.get()) == 1;
  // Clears what a failed verification or parse left in the thread's error queue, so later OpenSSL
  // callers do not take it for their own error.
  ERR_clear_error();
  return trusted;
}

void EmulatedStores::supply(std::map<std::string, std::vector<StoreCertificate>> stores,
                            std::vector<std::string> failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  offered_ = true;
  // Store names match regardless of letter case, as on Windows.
  stores_.clear();
  // Names that differ only in case collapse into one entry, and the last in map order wins: "Root"
  // sorts after "ROOT" and replaces it.
  for (auto& [name, certificates] : stores)
    stores_[winpath::to_lower(name)] = std::move(certificates);
  failing_.clear();
  for (const auto& name : failing) failing_.insert(winpath::to_lower(name));
}

}  // namespace platform::emulated
