// MD5 (RFC 1321) without a crypto library, for the web build, which links no OpenSSL: the servers
// compare password digests, so the page must make the same ones. Not for anything secret.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

std::array<uint8_t, 16> md5Digest(const void* data, size_t length);
