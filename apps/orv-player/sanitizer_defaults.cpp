// Built into the player only with AddressSanitizer: the embedded Java VM
// handles SIGSEGV and its kin itself (safepoints, implicit null checks), and
// it keeps its allocations until the process exits. The VM's library is
// loaded with dlopen, so its thread-locals are dynamic TLS, whose records
// LeakSanitizer (GCC 12's) reads wrongly for the VM's threads and faults on:
// the leak check leaves thread-locals out of its roots. Its report of the
// suppressions used would end up in the program's stderr, so it is off.

extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:allow_user_segv_handler=1";
}

extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }

// The last dlopen or dlsym error is kept by glibc per thread, so without
// thread-locals among the roots it would count as leaked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/lib/jvm/\nleak:_dlerror_run\nleak:_dl_exception_create_format\n";
}
