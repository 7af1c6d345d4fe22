/*
 * Wraps Brotli's one-shot encoder and decoder for whole documents held in memory.
 */
#include "core/brotli.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <stdexcept>

namespace pilvo {

std::string brotliCompress(std::string_view data) {
  // The output is sized to the encoder's worst-case bound, then shrunk to the written size.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  if (out.empty()) out.resize(16);  // the bound is 0 for empty input on some versions
  std::size_t outSize = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
      reinterpret_cast<const uint8_t*>(data.data()), &outSize, reinterpret_cast<uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("Brotli compression failed");
  out.resize(outSize);
  return out;
}

std::string brotliDecompress(std::string_view compressed, std::size_t decompressedSize) {
  std::string out(decompressedSize, '\0');
  std::size_t outSize = out.size();
  const auto result = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()),
                                              &outSize, reinterpret_cast<uint8_t*>(out.data()));
  // The buffer holds exactly the expected size. A stream that expands further fails to decode, and
  // one that ends short leaves outSize smaller; both throw.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != decompressedSize) {
    throw std::runtime_error("Brotli stream is corrupt");
  }
  return out;
}

}  // namespace pilvo
