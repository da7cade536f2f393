#include "java/jvm.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/log.h"
#include "java/java_error.h"
#include "java/java_ref.h"

#ifndef ORV_JAVA_DEFAULT_CLASSPATH
#define ORV_JAVA_DEFAULT_CLASSPATH ""
#endif
#ifndef ORV_JAVA_DEFAULT_JVM_LIBRARY
#define ORV_JAVA_DEFAULT_JVM_LIBRARY "libjvm.so"
#endif

namespace orv::java {
namespace {

struct VmState {
  std::mutex mutex;
  JavaVM* vm = nullptr;
  std::optional<std::string> class_path;
  std::vector<std::string> options;
  // Set when starting the VM failed: a process gets one attempt.
  std::optional<std::string> failure;
};

// Never destroyed: class handles held in statics may still be released late
// in the process's exit.
VmState& state() {
  static VmState* s = new VmState;
  return *s;
}

std::atomic<JavaVM*> g_vm{nullptr};

std::string ResolveClassPath(const VmState& s) {
  if (s.class_path) return *s.class_path;
  if (const char* env = std::getenv("ORV_JAVA_CLASSPATH"); env && *env) return env;
  return ORV_JAVA_DEFAULT_CLASSPATH;
}

std::string ResolveLibraryPath() {
  if (const char* env = std::getenv("ORV_JVM_LIBRARY"); env && *env) return env;
  return ORV_JAVA_DEFAULT_JVM_LIBRARY;
}

// The two functions of the invocation interface; every other call goes
// through the tables of JavaVM and JNIEnv.
struct JvmEntryPoints {
  jint (*get_created)(JavaVM**, jsize, jsize*) = nullptr;
  jint (*create)(JavaVM**, void**, void*) = nullptr;
};

template <class Function>
Function Symbol(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

// The VM's library is loaded only when the first VM is made, so that a run
// that never calls into Java does not pay for loading it. A library already in
// the process (a Java host that loaded us) is used as it is. Never unloaded:
// the VM lives until the process ends.
JvmEntryPoints LoadJvmLibrary(VmState& s) {
  JvmEntryPoints entry;
  entry.get_created = Symbol<decltype(entry.get_created)>(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs");
  entry.create = Symbol<decltype(entry.create)>(RTLD_DEFAULT, "JNI_CreateJavaVM");
  if (entry.get_created && entry.create) return entry;

  const std::string path = ResolveLibraryPath();
  std::string why;
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); !handle) {
    const char* text = dlerror();
    why = text ? text : "dlopen failed";
  } else {
    entry.get_created = Symbol<decltype(entry.get_created)>(handle, "JNI_GetCreatedJavaVMs");
    entry.create = Symbol<decltype(entry.create)>(handle, "JNI_CreateJavaVM");
    if (!entry.get_created || !entry.create) why = "it has no JNI_CreateJavaVM and JNI_GetCreatedJavaVMs";
  }
  if (!why.empty()) {
    engine::Log::Error("Jvm.LoadLibrary path[" + path + "] error[" + why + "]");
    s.failure = "cannot load the Java VM library [" + path + "] (ORV_JVM_LIBRARY): " + why;
    throw JavaError(*s.failure);
  }
  return entry;
}

JavaVM* CreateVm(VmState& s) {
  const JvmEntryPoints jvm = LoadJvmLibrary(s);
  // A VM made by someone else in this process is the one VM.
  JavaVM* existing = nullptr;
  jsize count = 0;
  if (jvm.get_created(&existing, 1, &count) == JNI_OK && count > 0) return existing;

  std::vector<std::string> options = {
      "-Djava.class.path=" + ResolveClassPath(s),
      // The host keeps its own handling of SIGINT, SIGTERM and SIGQUIT.
      "-Xrs",
      "-Xmx128m",
      "-XX:+UseSerialGC",
      "-XX:-UsePerfData",
  };
  options.insert(options.end(), s.options.begin(), s.options.end());
  if (const char* extra = std::getenv("ORV_JAVA_OPTIONS")) {
    std::istringstream words(extra);
    for (std::string word; words >> word;) options.push_back(word);
  }
  std::vector<JavaVMOption> vm_options(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) vm_options[i].optionString = options[i].data();

  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(vm_options.size());
  args.options = vm_options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  const jint rc = jvm.create(&vm, reinterpret_cast<void**>(&env), &args);
  if (rc != JNI_OK) {
    s.failure = "cannot start the Java VM (JNI error " + std::to_string(rc) + ")";
    throw JavaError(*s.failure);
  }
  return vm;
}

// Detaches a thread that this layer attached when the thread ends.
struct ThreadAttachment {
  JavaVM* vm = nullptr;
  ~ThreadAttachment() {
    if (vm) vm->DetachCurrentThread();
  }
};

}  // namespace

void Jvm::SetClassPath(std::string class_path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.vm) throw JavaError("Jvm::SetClassPath: the Java VM runs already with class path " + ResolveClassPath(s));
  s.class_path = std::move(class_path);
}

void Jvm::AddOption(std::string option) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.vm) throw JavaError("Jvm::AddOption: the Java VM runs already; " + option + " comes too late");
  s.options.push_back(std::move(option));
}

std::string Jvm::ClassPath() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return ResolveClassPath(s);
}

std::string Jvm::DefaultClassPath() { return ORV_JAVA_DEFAULT_CLASSPATH; }

std::string Jvm::LibraryPath() { return ResolveLibraryPath(); }

std::string Jvm::DefaultLibraryPath() { return ORV_JAVA_DEFAULT_JVM_LIBRARY; }

bool Jvm::IsCreated() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.vm != nullptr;
}

JNIEnv* Jvm::Env() {
  thread_local JNIEnv* env = nullptr;
  thread_local ThreadAttachment attachment;
  if (env) return env;

  JavaVM* vm;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.failure) throw JavaError(*s.failure);
    if (!s.vm) {
      s.vm = CreateVm(s);
      g_vm = s.vm;
    }
    vm = s.vm;
  }
  JNIEnv* found = nullptr;
  const jint rc = vm->GetEnv(reinterpret_cast<void**>(&found), JNI_VERSION_1_8);
  if (rc == JNI_EDETACHED) {
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&found), nullptr) != JNI_OK)
      throw JavaError("cannot attach this thread to the Java VM");
    attachment.vm = vm;
  } else if (rc != JNI_OK) {
    throw JavaError("the Java VM gives no environment for this thread (JNI error " + std::to_string(rc) + ")");
  }
  env = found;
  return env;
}

namespace {
// Deletes a global reference from any attached thread; on a thread the VM does
// not know the reference is left to the VM.
void DeleteGlobal(jobject ref) {
  JavaVM* vm = g_vm.load();
  JNIEnv* env = nullptr;
  if (ref && vm && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) env->DeleteGlobalRef(ref);
}
}  // namespace

GlobalRef::~GlobalRef() { DeleteGlobal(ref_); }

GlobalRef& GlobalRef::operator=(GlobalRef&& other) noexcept {
  if (this != &other) {
    DeleteGlobal(ref_);
    ref_ = std::exchange(other.ref_, nullptr);
  }
  return *this;
}

}  // namespace orv::java
