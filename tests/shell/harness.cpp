/*
 * Test helpers for driving a GTK/WebKit shell from GoogleTest on an X11 display. Waiting is done
 * by spinning the default GLib main context until a condition holds or a deadline passes; a
 * repeating timer wakes the loop so conditions changed by other processes are seen again. Script
 * evaluation and child processes both deliver results through callbacks on that loop, so every
 * wait here must run it. A child process keeps its output lines and exit status in a shared State
 * that its pending asynchronous callbacks co-own. The X11 functions query window-manager
 * properties and read pixels from the root window through GDK's own display connection.
 */
#include "harness.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
// X11 defines macros (None, Bool) that clash with gtest's templates, so it comes last.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <set>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pilvo::testing {
namespace {

// A repeating GLib timer whose callback does nothing; it only makes a blocking
// g_main_context_iteration return at least once per interval. Copying is deleted because two
// copies would remove the same source id twice.
class TimeoutSource {
 public:
  explicit TimeoutSource(guint milliseconds)
      : id_(g_timeout_add(milliseconds, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr)) {}
  ~TimeoutSource() { g_source_remove(id_); }
  TimeoutSource(const TimeoutSource&) = delete;
  TimeoutSource& operator=(const TimeoutSource&) = delete;

 private:
  guint id_;
};

}  // namespace

// done() is tested before every iteration, so a condition that already holds returns true without
// running the loop. The deadline is checked only between iterations, so one blocked iteration can
// overrun the limit by up to the 50 ms wake interval.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const TimeoutSource wake(50);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // TRUE blocks until some source is ready; the wake timer guarantees this happens within 50 ms.
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

shell::ScriptResult evaluate(shell::Window& window, const std::string& body, std::chrono::milliseconds limit) {
  // Shared, so that an answer arriving after a time-out has somewhere to go.
  auto result = std::make_shared<std::optional<shell::ScriptResult>>();
  // The callback holds its own copy of the shared slot, so a late answer after a time-out writes
  // into memory that is still alive.
  window.evaluate(body, [result](shell::ScriptResult answer) { *result = std::move(answer); });
  // A time-out is reported as a ScriptError in the same variant, not as an exception.
  if (!pumpUntil([&] { return result->has_value(); }, limit)) return shell::ScriptError{"no answer in time"};
  return **result;
}

nlohmann::json evaluateJson(shell::Window& window, const std::string& body) {
  auto result = evaluate(window, body);
  // ADD_FAILURE is non-fatal: the test continues and the caller's later checks compare against
  // null.
  if (const auto* error = std::get_if<shell::ScriptError>(&result)) {
    ADD_FAILURE() << "script failed: " << error->message << "\n" << body;
    return nullptr;
  }
  return std::get<nlohmann::json>(result);
}

// mkdtemp rewrites the trailing six X characters in place, so the pattern must be a writable
// buffer; for prefix "shell" it becomes the temp folder plus "shell-" and six random characters.
// path_ is set only after creation succeeds, and failure throws.
TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::map<std::string, std::string> isolatedEnvironment(const fs::path& folder) {
  for (const char* name : {"run", "data", "cache", "config", "home"}) fs::create_directories(folder / name);
  // owner_all replaces the mode with owner-only read, write and execute, which the XDG base
  // directory rules expect of a runtime folder.
  fs::permissions(folder / "run", fs::perms::owner_all);
  return {{"XDG_RUNTIME_DIR", (folder / "run").string()},   {"XDG_DATA_HOME", (folder / "data").string()},
          {"XDG_CACHE_HOME", (folder / "cache").string()},  {"XDG_CONFIG_HOME", (folder / "config").string()},
          {"HOME", (folder / "home").string()}};
}

// --- Process ------------------------------------------------------------------

struct Process::State {
  // Filled in by the wait callback: the exit code, or 128 plus the signal number when the child
  // was killed. It stays empty if waiting itself failed.
  shell::gtk::GRef<GSubprocess> process;
  std::vector<std::string> lines;
  std::optional<int> status;
  // Set when the line reader sees end of output or a read error.
  bool finishedReading = false;
};

namespace {

// Boxes a shared_ptr copy on the heap so it can travel through a gpointer and keep State alive
// while an async call is pending, even after the Process is gone. Each handOff must be matched by
// exactly one takeBack, which frees the box and returns the copy.
template <typename T>
gpointer handOff(std::shared_ptr<T> state) {
  return std::make_unique<std::shared_ptr<T>>(std::move(state)).release();
}
template <typename T>
std::shared_ptr<T> takeBack(gpointer data) {
  std::unique_ptr<std::shared_ptr<T>> held(static_cast<std::shared_ptr<T>*>(data));
  return *held;
}

}  // namespace

Process::Process(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
    : state_(std::make_shared<State>()) {
  // Standard error is merged into the standard output pipe, so the lines hold both streams
  // interleaved.
  const auto launcher = shell::gtk::GRef<GSubprocessLauncher>::adopt(
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
    } else {
      // TRUE overwrites a value already present; variables not named in the map keep whatever the
      // launcher started with.
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    }
  }
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  // spawnv needs a null-terminated array. The pointers refer into `arguments` and are only needed
  // during the call.
  argv.push_back(nullptr);
  shell::gtk::GErrorPtr error;
  state_->process = shell::gtk::GRef<GSubprocess>::adopt(
      g_subprocess_launcher_spawnv(launcher.get(), argv.data(), shell::gtk::out(error)));
  if (!state_->process) throw std::runtime_error(error ? error->message : "spawn failed");

  GInputStream* pipe = g_subprocess_get_stdout_pipe(state_->process.get());
  // A new reference owned by the read chain; it is released only when the chain ends.
  GDataInputStream* reader = g_data_input_stream_new(pipe);
  // A self-continuing chain of asynchronous line reads: each completion stores one line and starts
  // the next read, passing a fresh State copy each time.
  struct Reading {
    static void next(GDataInputStream* reader, std::shared_ptr<State> state) {
      g_data_input_stream_read_line_async(
          reader, G_PRIORITY_DEFAULT, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto state = takeBack<State>(data);
            auto* reader = G_DATA_INPUT_STREAM(source);
            gsize length = 0;
            // The trailing newline is stripped. Errors are discarded, so a read failure ends the
            // chain just like end of output.
            char* line = g_data_input_stream_read_line_finish(reader, result, &length, nullptr);
            if (!line) {
              state->finishedReading = true;
              g_object_unref(reader);
              return;
            }
            // Built with the explicit length so embedded NUL bytes are kept.
            state->lines.emplace_back(line, length);
            g_free(line);
            next(reader, state);
          },
          handOff(state));
    }
  };
  Reading::next(reader, state_);
  // Runs alongside the read chain. The exit status may arrive before all lines are drained, which
  // is why waitForExit waits for both.
  g_subprocess_wait_async(
      state_->process.get(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto state = takeBack<State>(data);
        if (g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr)) {
          // For example, a child killed by SIGTERM (15) gets status 143.
          state->status = g_subprocess_get_if_exited(G_SUBPROCESS(source))
                              ? g_subprocess_get_exit_status(G_SUBPROCESS(source))
                              : 128 + g_subprocess_get_term_sig(G_SUBPROCESS(source));
        }
      },
      handOff(state_));
}

// Returns at once if the child has exited. Otherwise it sends SIGTERM, waits up to 20 s, kills the
// child if it is still running, then waits up to another 20 s for status and output.
Process::~Process() {
  if (state_->status) return;
  g_subprocess_send_signal(state_->process.get(), SIGTERM);
  if (!waitForExit(20s)) g_subprocess_force_exit(state_->process.get());
  waitForExit(20s);
}

bool Process::waitForLine(const std::function<bool(const std::string&)>& matches, std::chrono::milliseconds limit,
                          std::size_t from) {
  // `checked` survives across pump iterations, so each line is tested only once.
  std::size_t checked = from;
  return pumpUntil(
      [&] {
        for (; checked < state_->lines.size(); ++checked) {
          if (matches(state_->lines[checked])) return true;
        }
        return state_->finishedReading;  // no more lines will come
      },
      limit) &&
         checked < state_->lines.size();
}

bool Process::waitForExit(std::chrono::milliseconds limit) {
  // Requiring finishedReading as well means output() is complete once this returns true.
  return pumpUntil([&] { return state_->status.has_value() && state_->finishedReading; }, limit);
}

std::optional<int> Process::exitStatus() const { return state_->status; }
std::vector<std::string> Process::lines() const { return state_->lines; }

std::string Process::output() const {
  std::string text;
  // Every line gets a newline, including the last, whether or not the child ended its output with
  // one.
  for (const auto& line : state_->lines) text += line + "\n";
  return text;
}

int Process::pid() const {
  const char* identifier = g_subprocess_get_identifier(state_->process.get());
  // GLib gives no identifier once the child has been reaped, so an exited process reports 0.
  return identifier ? std::atoi(identifier) : 0;
}

std::string runTool(const std::vector<std::string>& arguments) {
  // An empty map leaves the environment as the launcher starts it.
  Process tool(arguments, {});
  if (!tool.waitForExit()) ADD_FAILURE() << arguments.front() << " did not end";
  // A missing status also differs from 0, so a tool that never ended is reported twice.
  if (tool.exitStatus() != 0) ADD_FAILURE() << arguments.front() << " failed: " << tool.output();
  return tool.output();
}

// --- X11 ----------------------------------------------------------------------

namespace {

// Assumes the default GDK display is X11 and shares GTK's own connection.
Display* xDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

}  // namespace

unsigned long activeWindow() {
  Display* display = xDisplay();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
      data) {
    // A property can exist but be empty or of another type, leaving data set with count 0; that
    // case yields 0. Xlib returns 32-bit items as longs, hence the unsigned long read.
    if (count == 1) active = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return active;
}

std::vector<long> frameExtents(unsigned long xid) {
  Display* display = xDisplay();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<long> extents;
  // Asks for at most four 32-bit items; the vector stays empty when the window manager has not set
  // the property.
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &remaining, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < count; ++i) extents.push_back(reinterpret_cast<long*>(data)[i]);
    XFree(data);
  }
  return extents;
}

std::set<std::string> netWmState(unsigned long xid) {
  Display* display = xDisplay();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::set<std::string> names;
  // Reads at most 64 atoms; any beyond that are ignored. Each name costs a server round trip.
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &remaining, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      if (name) {
        names.insert(name);
        XFree(name);
      }
    }
    XFree(data);
  }
  return names;
}

unsigned long xidOf(GtkWidget* toplevel) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  // 0 while the widget has no GdkWindow, that is before it is realized.
  return window ? GDK_WINDOW_XID(window) : 0;
}

void requestWindowClose(unsigned long xid) {
  Display* display = xDisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The standard WM_PROTOCOLS close message: l[0] names the protocol and l[1] carries the
  // timestamp.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, xid, False, NoEventMask, &event);
  // Sends the buffered event now, since nothing here waits for a reply that would flush it.
  XFlush(display);
}

void saveScreenshot(const fs::path& file) {
  fs::create_directories(file.parent_path());
  GdkWindow* root = gdk_get_default_root_window();
  const auto image = shell::gtk::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
  // ASSERT_TRUE in a void function returns from this helper on failure; the calling test keeps
  // running.
  ASSERT_TRUE(image);
  shell::gtk::GErrorPtr error;
  ASSERT_TRUE(gdk_pixbuf_save(image.get(), file.c_str(), "png", shell::gtk::out(error), nullptr))
      << (error ? error->message : "");
}

std::optional<ScreenArea> screenArea(unsigned long xid) {
  Display* display = xDisplay();
  XWindowAttributes attributes{};
  ::Window child = 0;
  int x = 0, y = 0;
  // IsViewable is false while the window or any of its ancestors is unmapped. The size excludes
  // the window manager's frame.
  if (!XGetWindowAttributes(display, xid, &attributes) || attributes.map_state != IsViewable ||
      !XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return ScreenArea{x, y, attributes.width, attributes.height};
}

std::array<int, 3> screenPixel(int x, int y) {
  const auto image =
      shell::gtk::GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1));
  if (!image) return {-1, -1, -1};
  const guchar* pixel = gdk_pixbuf_get_pixels(image.get());
  // Reads the first three bytes as RGB; any alpha channel is ignored.
  return {pixel[0], pixel[1], pixel[2]};
}

bool showsContent(unsigned long xid) {
  Display* display = xDisplay();
  XWindowAttributes attributes{};
  ::Window child = 0;
  int x = 0, y = 0;
  // Unlike screenArea, map state is not checked; an unviewable window's area still reads from the
  // root, and a failed grab gives false.
  if (!XGetWindowAttributes(display, xid, &attributes) ||
      !XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return false;
  }
  const auto image = shell::gtk::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, attributes.width, attributes.height));
  if (!image) return false;
  const int channels = gdk_pixbuf_get_n_channels(image.get());
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  const guchar* pixels = gdk_pixbuf_get_pixels(image.get());
  std::set<std::uint32_t> colours;
  // Samples every fourth pixel in both directions and stops at three distinct colours; an 800×600
  // window samples at most 200×150 points.
  for (int row = 0; row < attributes.height && colours.size() < 3; row += 4) {
    for (int column = 0; column < attributes.width && colours.size() < 3; column += 4) {
      const guchar* pixel = pixels + row * stride + column * channels;
      // Packs red, green and blue into one 24-bit key so the set counts distinct colours.
      colours.insert(std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2]);
    }
  }
  return colours.size() >= 3;
}

}  // namespace pilvo::testing
