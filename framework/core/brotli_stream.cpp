/*
 * Decompresses a complete brotli stream held in memory, passing the output through a fixed buffer
 * into a growing string.
 */
#include "framework/core/brotli_stream.h"

#include <brotli/decode.h>

#include <memory>
#include <stdexcept>

namespace zorvant::framework {

std::string brotliDecompress(std::string_view stored) {
  // The smart pointer frees the decoder on each way out, the throws included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw std::runtime_error("brotli: out of memory");
  std::string out;
  const auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
  size_t avail_in = stored.size();
  char buffer[64 * 1024];
  for (;;) {
    // The output window starts afresh each round, while next_in and avail_in carry on where the
    // decoder left them. An output of 300000 bytes needs at least five rounds of 65536.
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t avail_out = sizeof buffer;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appended before the result is looked at, since the last round also delivers bytes.
    out.append(buffer, sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) throw std::runtime_error("brotli: trailing bytes after the stream");
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All the input was offered from the start, so a wish for more means the stream is cut short.
    // Empty input ends here too.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw std::runtime_error("brotli: truncated stream");
    throw std::runtime_error(std::string("brotli: ") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

}  // namespace zorvant::framework
