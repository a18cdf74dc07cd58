// LeakSanitizer's check at process exit stops every thread of the process under ptrace. The GL
// driver's threads live until exit (the EGL display is never terminated, see egl_offscreen.cpp),
// and on small machines that stop has crashed the sanitizer's own tracer after every test had
// passed. A process that has loaded the driver therefore skips the exit-time leak check; address
// and undefined-behaviour checks still run, and every process without GL keeps its leak check.
#include <atomic>

#include "platform/render/graphics_context.h"

namespace ls {
namespace {
std::atomic<bool> driverLoaded{false};
}  // namespace

void NoteGraphicsDriverLoaded() {
  driverLoaded.store(true);
}

}  // namespace ls

#if defined(__SANITIZE_ADDRESS__)
// Read by the sanitizer runtime just before its leak check.
extern "C" int __lsan_is_turned_off() {
  return ls::driverLoaded.load() ? 1 : 0;
}
#endif
