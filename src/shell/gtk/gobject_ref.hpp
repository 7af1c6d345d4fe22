#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace pilvo::shell::gtk {

// Holds one strong reference to a GObject.
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller already owns (a "transfer full" return).
  static GRef adopt(T* object) { return GRef(object); }
  // Adds a reference of our own to a borrowed object.
  static GRef retain(T* object) {
    if (object) g_object_ref(object);
    return GRef(object);
  }
  // Sinks a floating reference (widgets, user scripts built by the caller).
  static GRef sink(T* object) {
    if (object) g_object_ref_sink(object);
    return GRef(object);
  }

  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GRef& operator=(const GRef& other) { return *this = GRef(other); }
  ~GRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// For GError** out-parameters: `GErrorPtr error; f(..., out(error));`
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& target) : target_(target) {}
  ~GErrorOut() { target_.reset(raw_); }
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};
inline GErrorOut out(GErrorPtr& target) { return GErrorOut(target); }

}  // namespace pilvo::shell::gtk
