#include "framework/core/brotli_stream.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvant::framework {
namespace {

std::string compress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    reinterpret_cast<const uint8_t*>(input.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(BrotliStream, RoundTripsEmptySmallAndLargeInputs) {
  std::string large;
  for (unsigned i = 0; i < 300000; ++i) large.push_back(static_cast<char>((i * 7919u) % 251u));
  for (const std::string& input : {std::string(), std::string("Зорвант"), large}) {
    const std::string output = brotliDecompress(compress(input));
    EXPECT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input);
  }
}

TEST(BrotliStream, DamagedOrTruncatedStreamsThrow) {
  const std::string stored = compress(std::string(10000, 'a') + "tail");
  EXPECT_THROW(brotliDecompress(stored.substr(0, stored.size() / 2)), std::runtime_error);
  EXPECT_THROW(brotliDecompress(stored + "junk"), std::runtime_error);
  EXPECT_THROW(brotliDecompress("\xff\xff\xff\xff"), std::runtime_error);
}

}  // namespace
}  // namespace zorvant::framework
