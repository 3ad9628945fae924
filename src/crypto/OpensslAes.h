#pragma once

// The native backend: OpenSSL's AES. Built only when SERVOPROG_AES_BACKEND is openssl.
//
// No program links libcrypto: the programs start without it, and it is loaded when a cipher of
// this backend is first scheduled, once per process, and never unloaded. Where it cannot be
// loaded, or lacks a function or one of the ECB ciphers, this backend's ciphers run on the
// portable code (PortableAes) for the rest of the process, with the same results.

#include <memory>

#include "crypto/BlockCipher.h"

namespace servoprog::crypto {

std::unique_ptr<BlockCipher> NewOpensslAes();

// For the component's tests.
//
// Sets the file libcrypto is loaded from, by default libcrypto.so.N with N the major version of
// the OpenSSL headers built against. False, changing nothing, when file is null or loading has
// already been tried in this process.
bool SetLibcryptoFile(const char* file);
// Whether this backend's ciphers run on libcrypto rather than on the portable code; loads
// libcrypto when that has not been tried yet.
bool LibcryptoLoaded();

}  // namespace servoprog::crypto
