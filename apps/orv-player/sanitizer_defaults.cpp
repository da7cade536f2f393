// Built into the player only with AddressSanitizer: the embedded Java VM
// handles SIGSEGV and its kin itself (safepoints, implicit null checks), and
// it keeps its allocations until the process exits.

extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:allow_user_segv_handler=1";
}

extern "C" const char* __lsan_default_suppressions() { return "leak:/lib/jvm/\n"; }
