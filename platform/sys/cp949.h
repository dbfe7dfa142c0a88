// cp949.h — text between the system's CP949 bytes and UTF-8 (for Qt and for Linux paths).
#pragma once
#include <cstddef>
#include <string>

// Decodes n bytes of CP949 (an embedded NUL ends nothing: all n bytes are decoded). ASCII is
// unchanged; a byte sequence CP949 does not define becomes U+FFFD. Thread-safe.
std::string tvx_cp949_to_utf8(const char* bytes, size_t n);
// Encodes UTF-8 as CP949. A character CP949 cannot hold, or bytes that are not UTF-8,
// become '?'. Thread-safe.
std::string tvx_utf8_to_cp949(const std::string& utf8);
