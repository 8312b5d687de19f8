#pragma once
// Test support: brotli-compresses a buffer the way the asset generator's streams are read back.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace zorvant::framework::test_support {

inline std::string brotliCompress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    reinterpret_cast<const uint8_t*>(input.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

}  // namespace zorvant::framework::test_support
