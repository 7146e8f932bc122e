// The module opened by the system loader directly (dlopen), as script hosts and programs
// that do not use the platform's LoadLibrary open it: it registers as under LoadLibrary, and
// a host that still holds its objects when it ends (or releases them after the module's
// teardown) ends cleanly. Each host is a process of its own, judged by its exit status.
#include <gtest/gtest.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "module/module_support.h"
#include "module/registration_support.h"
#include "registry/registrar_support.h"
#include "support/temporary_registry.h"

extern char** environ;

namespace {

const char16_t* const kClasses = u"Software\\Classes";
std::string Machine() { return registry_test::tree(HKEY_LOCAL_MACHINE, kClasses); }
std::string User() { return registry_test::tree(HKEY_CURRENT_USER, kClasses); }

// The exit status of the program, or 128 + the signal that ended it. `environment` adds to
// (or replaces in) this process's environment.
int RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> variables = environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string variable = *e;
    bool replaced = false;
    for (const std::string& added : environment)
      replaced = replaced || variable.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
    if (!replaced) variables.push_back(variable);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int Host(const std::string& module, const std::string& mode) {
  return RunProgram({QUENBROOK_DLOPEN_HOST_PATH, module, mode});
}

TEST(DirectLoad, AHostHoldingObjectsAtExitEndsCleanly) {
  for (const char* mode : {"hold", "release-late"}) EXPECT_EQ(Host(ModulePath(), mode), 0) << mode;
}

TEST(DirectLoad, RegistersAndUnregistersAsUnderLoadLibrary) {
  ModuleCopy module;
  module.Unload();
  ASSERT_EQ(Host(module.Path(), "register"), 0);
  EXPECT_EQ(Machine(), ExpectedRegistration(module.Path()));
  ASSERT_EQ(Host(module.Path(), "unregister"), 0);
  EXPECT_EQ(Machine(), ExpectedAfterUnregistration());
  ASSERT_EQ(Host(module.Path(), "install-user"), 0);
  EXPECT_EQ(User(), ExpectedRegistration(module.Path()));
  ASSERT_EQ(Host(module.Path(), "uninstall-user"), 0);
  EXPECT_EQ(User(), ExpectedAfterUnregistration());
}

// The sanitizer runtime this test program runs with, which a program that is not built with
// it must load first to open the module.
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        const char* base = std::strrchr(name, '/');
        base = base ? base + 1 : name;
        if (std::strncmp(base, "libasan.so", 10) == 0 || std::strncmp(base, "libtsan.so", 10) == 0) {
          *static_cast<std::string*>(data) = name;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

// Python's foreign-function layer: the class object and a tag are never released, and the
// module registers and unregisters while they are held.
const char kPythonHost[] = R"py(
import ctypes, sys, uuid
module = ctypes.CDLL(sys.argv[1])
def guid(text):
    return (ctypes.c_ubyte * 16).from_buffer_copy(uuid.UUID(text).bytes_le)
HRESULT = ctypes.c_int32
for name in ("DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"):
    getattr(module, name).restype = HRESULT
factory = ctypes.c_void_p()
if module.DllGetClassObject(guid(sys.argv[2]), guid("00000001-0000-0000-C000-000000000046"), ctypes.byref(factory)) != 0:
    sys.exit(10)
table = ctypes.cast(factory, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents
create = ctypes.CFUNCTYPE(HRESULT, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(table[3])
tag = ctypes.c_void_p()
if create(factory, None, guid("00000000-0000-0000-C000-000000000046"), ctypes.byref(tag)) != 0:
    sys.exit(11)
if module.DllRegisterServer() != 0:
    sys.exit(12)
if module.DllUnregisterServer() != 0:
    sys.exit(13)
)py";

TEST(DirectLoad, APythonHostHoldingAClassObjectEndsCleanly) {
  const std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << python;
  const std::string script = test_registry::Directory() + "/host.py";
  std::ofstream(script) << kPythonHost;
  OLECHAR text[40];
  StringFromGUID2(CLSID_VellumTag, text, 40);
  const std::string clsid(text + 1, text + 37);
  std::vector<std::string> environment;
  const std::string runtime = SanitizerRuntime();
  if (!runtime.empty()) {
    environment.push_back("LD_PRELOAD=" + runtime);
    // Python itself frees not everything it allocated when it ends.
    const char* asan = getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  }
  // The build's own module, which finds the platform library beside itself.
  EXPECT_EQ(RunProgram({python, script, ModulePath(), clsid}, environment), 0);
  EXPECT_EQ(Machine(), ExpectedAfterUnregistration());
}

}  // namespace
