/*
 * Reads the desktop program's options: the GPU setting from the environment, then the shared
 * serving options, with a callback that claims --console.
 */
#include "desktop/desktop_options.hpp"

#include <string_view>

namespace pilvo {

std::string desktopUsage() {
  return std::string(
             "Pemakaian: pilvo [pilihan]   buka Pilvo sebagai program desktop\n"
             "\n"
             "  --console       tulis pesan konsol halaman ke keluaran standar (untuk pengembangan)\n") +
         kServingOptionsUsage +
         "\n"
         "PILVO_GPU_COMPOSITING=1 menggambar halaman dengan GPU (bawaan: CPU, lebih hemat memori).\n";
}

DesktopOptions parseDesktopOptions(const std::vector<std::string>& arguments, const Environment& environment) {
  DesktopOptions options;
  // Only the exact value 1 turns compositing on; 0, true or an empty value leave it off.
  if (const char* gpu = environment("PILVO_GPU_COMPOSITING"); gpu && std::string_view(gpu) == "1") {
    options.gpuCompositing = true;
  }
  // Returning false for any other name leaves that argument to the shared parser.
  parseServingOptions(arguments, environment, options, [&options](const std::string& name, const auto&) {
    if (name != "--console") return false;
    options.console = true;
    return true;
  });
  return options;
}

}  // namespace pilvo
