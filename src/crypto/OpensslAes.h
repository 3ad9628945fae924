#pragma once

// The native backend: OpenSSL's AES. Built only when SERVOPROG_AES_BACKEND is openssl.

#include <memory>

#include "crypto/BlockCipher.h"

namespace servoprog::crypto {

std::unique_ptr<BlockCipher> NewOpensslAes();

}  // namespace servoprog::crypto
