// Writes the documents bench/documents.sh reads: a phone-sized receipt photo
// (JPEG, 1 533 × 2 800 pixels), a two-page scanned PDF and a two-page text PDF.
#include "document_fixtures.hpp"

#include <fstream>
#include <iostream>
#include <string>

namespace {

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  std::cout << path << " " << bytes.size() << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pilvo_document_fixtures OUTPUT_DIRECTORY\n";
    return 2;
  }
  using namespace pilvo::testing;
  const std::string out = argv[1];
  const std::vector<std::string> second{"TOKO MAKMUR JAYA", "Halaman 2", "Retur barang: tidak ada",
                                        "Poin member: 120", "Terima kasih atas kunjungan Anda"};
  write(out + "/receipt-photo.jpg", receiptPhoto(kReceiptLines, IFF_JFIF_JPEG, 480));
  write(out + "/two-page-scan.pdf", scannedPdf({kReceiptLines, second}, 300, kA4));
  write(out + "/two-page-text.pdf", textPdf({kReceiptLines, second}, kA4));
  return 0;
}
