/*
 * Compresses inputs and checks that they come back unchanged, and that damaged streams throw.
 */
#include "framework/core/brotli_stream.h"
#include "framework/core/brotli_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvant::framework {
namespace {

using test_support::brotliCompress;

TEST(BrotliStream, RoundTripsEmptySmallAndLargeInputs) {
  std::string large;
  // Unsigned arithmetic matters: the largest product, 299999 * 7919 = 2375692081, exceeds a 32-bit
  // int but fits unsigned. The size makes the decoder fill its 64 KiB buffer several times.
  for (unsigned i = 0; i < 300000; ++i) large.push_back(static_cast<char>((i * 7919u) % 251u));
  for (const std::string& input : {std::string(), std::string("Зорвант"), large}) {
    const std::string output = brotliDecompress(brotliCompress(input));
    EXPECT_EQ(output.size(), input.size());
    // A plain comparison keeps a failure from printing both 300000-byte strings.
    EXPECT_TRUE(output == input);
  }
}

TEST(BrotliStream, DamagedOrTruncatedStreamsThrow) {
  const std::string stored = brotliCompress(std::string(10000, 'a') + "tail");
  EXPECT_THROW(brotliDecompress(stored.substr(0, stored.size() / 2)), std::runtime_error);
  // The stream itself is complete here; the leftover bytes alone cause the throw.
  EXPECT_THROW(brotliDecompress(stored + "junk"), std::runtime_error);
  EXPECT_THROW(brotliDecompress("\xff\xff\xff\xff"), std::runtime_error);
}

}  // namespace
}  // namespace zorvant::framework
