// Linked into every test program that starts the Java VM.

#include "java/jvm.h"

// The VM and the JDK's native libraries keep their allocations until the
// process exits; LeakSanitizer reads this when it starts.
// The last dlopen or dlsym error is kept by glibc per thread, so without
// thread-locals among the roots it would count as leaked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/lib/jvm/\nleak:_dlerror_run\nleak:_dl_exception_create_format\n";
}

// The VM's library is loaded with dlopen, so its thread-locals are dynamic
// TLS, whose records LeakSanitizer (GCC 12's) reads wrongly for the VM's
// threads and faults on: the leak check leaves thread-locals out of its roots.
extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }

namespace {

// Makes the VM check every JNI call and warn (on stdout) when a local frame
// holds more references than it was made for.
const bool kCheckedJni = [] {
  orv::java::Jvm::AddOption("-Xcheck:jni");
  return true;
}();

}  // namespace
