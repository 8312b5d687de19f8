#pragma once
#include <string>
#include <string_view>

namespace zorvant::framework {

/** Decompresses a whole brotli stream into a new buffer; throws std::runtime_error on damage. */
std::string brotliDecompress(std::string_view stored);

}  // namespace zorvant::framework
