#pragma once

// Receipts and documents drawn at test time: a PDF with a text layer written
// here, the same page drawn by Poppler and saved as a PNG photo, and a
// "scanned" PDF holding nothing but that picture as a JPEG.
#include <leptonica/allheaders.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pilvo::testing {

// Points: the width of a till roll (80 mm) and a page of A4.
struct PageSize {
  double width;
  double height;
};
inline constexpr PageSize kReceiptRoll{230, 420};
inline constexpr PageSize kA4{595, 842};

inline std::string pdfString(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "(" + escaped + ")";
}

// A PDF from its objects (numbered from 1 in order; object 1 the catalogue).
inline std::string pdfOf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Pages of monospaced text, one list of lines per page.
inline std::string textPdf(const std::vector<std::vector<std::string>>& pages, PageSize size = kReceiptRoll) {
  // 1 catalogue, 2 page tree, 3 font, then a page and its content per page.
  std::vector<std::string> objects(3);
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    std::string content = "BT /F1 9 Tf 11 TL 12 " + std::to_string(static_cast<int>(size.height) - 24) + " Td\n";
    for (const auto& line : pages[i]) content += pdfString(line) + " Tj T*\n";
    content += "ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size.width) + " " +
                      std::to_string(size.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back(stream("", content));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  return pdfOf(objects);
}

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The first page of a PDF drawn in gray, as a photo of it would be.
inline PixPtr drawnPage(const std::string& pdf, double dpi) {
  const std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(pdf.data(), pdf.size()));
  const std::unique_ptr<poppler::page> page(document->create_page(0));
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const auto image = renderer.render_page(page.get(), dpi, dpi);
  PixPtr pix(pixCreate(image.width(), image.height(), 8));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) + y * image.bytes_per_row();
    for (int x = 0; x < image.width(); ++x) pixSetPixel(pix.get(), x, y, row[x]);
  }
  pixSetResolution(pix.get(), static_cast<int>(dpi), static_cast<int>(dpi));
  return pix;
}

inline std::string encoded(Pix* pix, int format) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0) throw std::runtime_error("the fixture could not be encoded");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return bytes;
}

// A photo of the receipt: the text PDF drawn and saved as PNG (or JPEG).
inline std::string receiptPhoto(const std::vector<std::string>& lines, int format = IFF_PNG, double dpi = 300) {
  const auto pix = drawnPage(textPdf({lines}), dpi);
  return encoded(pix.get(), format);
}

// A scan: pages whose only content is the picture of their text, no text layer.
inline std::string scannedPdf(const std::vector<std::vector<std::string>>& pages, double dpi = 300,
                              PageSize size = kReceiptRoll) {
  // 1 catalogue, 2 page tree, then a page, its content and its picture per page.
  std::vector<std::string> objects(2);
  std::string kids;
  const auto box = std::to_string(size.width) + " " + std::to_string(size.height);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto page = 3 + 3 * i;
    kids += std::to_string(page) + " 0 R ";
    const auto pix = drawnPage(textPdf({pages[i]}, size), dpi);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Resources << /XObject << /Im1 " +
                      std::to_string(page + 2) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back(stream("", "q " + std::to_string(size.width) + " 0 0 " + std::to_string(size.height) +
                                     " 0 0 cm /Im1 Do Q"));
    objects.push_back(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(pixGetWidth(pix.get())) +
                                 " /Height " + std::to_string(pixGetHeight(pix.get())) +
                                 " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                             encoded(pix.get(), IFF_JFIF_JPEG)));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return pdfOf(objects);
}

// A white picture without any writing.
inline std::string blankPhoto(int width = 600, int height = 800) {
  PixPtr pix(pixCreate(width, height, 8));
  pixSetAllArbitrary(pix.get(), 255);
  return encoded(pix.get(), IFF_PNG);
}

inline const std::vector<std::string> kReceiptLines{
    "TOKO MAKMUR JAYA",
    "Jl. Merdeka No. 12, Bandung",
    "Telp 022-1234567",
    "16/12/2026 10:42  Kasir: Rina",
    "--------------------------------",
    "Kopi Bubuk 200g  2 x 25.000",
    "                         50.000",
    "Gula Pasir 1kg           18.500",
    "Minyak Goreng 2L         38.000",
    "--------------------------------",
    "Sub Total               106.500",
    "Diskon                    6.500",
    "TOTAL                   100.000",
    "Tunai                   150.000",
    "Kembali                  50.000",
    "Terima kasih",
};

}  // namespace pilvo::testing
