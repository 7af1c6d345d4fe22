#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pilvo {

// One Brotli stream at the highest quality: documents are packed once and
// served many times, so packing time is worth spending.
std::string brotliCompress(std::string_view data);

// Decompresses a stream whose decompressed size is known in advance (the
// document table records it). Throws std::runtime_error on a corrupt stream.
std::string brotliDecompress(std::string_view compressed, std::size_t decompressedSize);

}  // namespace pilvo
