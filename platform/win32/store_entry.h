// One certificate of a Windows store as the tool takes it: DER bytes, encoding and trust.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <string>

#include "platform/cert_store.h"

namespace platform::win32 {

// Throws Error naming `store_name` when the certificate's purposes cannot be read.
StoreCertificate store_entry(PCCERT_CONTEXT certificate, const std::string& store_name);

}  // namespace platform::win32
