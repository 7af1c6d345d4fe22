#include "shell/gtk/gtk_shell.hpp"
#include "shell/posix/single_instance.hpp"

#include <gtk/gtk.h>

#include <stdexcept>

namespace pilvo::shell {

int runShell(const ShellConfiguration& configuration, ShellHooks hooks, const Launch& launch) {
  // A second launch ends here, before it touches the display.
  auto instance = SingleInstance::acquire(SingleInstance::folderFor(configuration.identifier), launch);
  if (!instance) return 0;
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("tampilan grafis tidak dapat dibuka");
  gtk::GtkShell shell(configuration, std::move(hooks), std::move(*instance));
  return shell.run();
}

}  // namespace pilvo::shell
