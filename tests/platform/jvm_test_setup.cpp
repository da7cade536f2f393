// Linked into every test program that starts the Java VM.

#include "java/jvm.h"

// The VM and the JDK's native libraries keep their allocations until the
// process exits; LeakSanitizer reads this when it starts.
extern "C" const char* __lsan_default_suppressions() { return "leak:/lib/jvm/\n"; }

namespace {

// Makes the VM check every JNI call and warn (on stdout) when a local frame
// holds more references than it was made for.
const bool kCheckedJni = [] {
  orv::java::Jvm::AddOption("-Xcheck:jni");
  return true;
}();

}  // namespace
