/*
 * Puts a copy of the module and its type library into the test's directory and loads it, and
 * builds the text that a registry listing should show after registration. The expected lines go
 * into a map under sort keys made to give the listing's order, and are then joined. The module's
 * path is a parameter of that text, so copies in different directories have different
 * expectations.
 */
#include "module/registration_support.h"

#include <filesystem>
#include <map>

#include "module/module_support.h"
#include "support/temporary_registry.h"

namespace {

// Keeps the low byte of each unit, which is enough for the ASCII text of a GUID.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);
  return out;
}

std::string Guid(REFGUID guid) {
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

// Sorts as the listing does: depth first, siblings by their lower-case names.
std::string SortKey(const std::string& path) {
  std::string key;
  // The separator becomes a byte below all printable characters, so a key's subkeys come directly
  // after it: "Quenbrook.VellumTag\CurVer" sorts before "Quenbrook.VellumTag.1", though '.' is
  // less than '\' in ASCII.
  for (char c : path) key += c == '\\' ? '\x02' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return key;
}

std::string OutputFile(const std::string& name) {
  const std::string module = ModulePath();
  return module.substr(0, module.rfind('/') + 1) + name;
}

}  // namespace

ModuleCopy::ModuleCopy(const std::string& relative) : m_path(test_registry::Directory() + "/" + relative) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(m_path).parent_path());
  // Overwriting lets one test make several copies in turn at the same path.
  fs::copy_file(ModulePath(), m_path, fs::copy_options::overwrite_existing);
  // Only the extension changes: "server/Quenbrook.so" gets "server/Quenbrook.tlb" beside it.
  const std::string tlb = m_path.substr(0, m_path.rfind('.')) + ".tlb";
  fs::copy_file(OutputFile("Quenbrook.tlb"), tlb, fs::copy_options::overwrite_existing);
  // Loaded last, when both files are in place. The member is optional so that Unload can drop the
  // module while the path stays usable.
  m_module.emplace(m_path);
}

ModuleCopy::~ModuleCopy() = default;

std::string ExpectedRegistration(const std::string& modulePath) {
  const std::string appId = "{5C0E7A52-3B8D-4F61-A9D4-2E7B1C9F0A38}";
  const std::string libid = Guid(LIBID_QuenbrookLib);
  struct Class {
    const char* name;
    CLSID clsid;
  } classes[] = {
      {"VellumField", CLSID_VellumField}, {"VellumFrame", CLSID_VellumFrame}, {"VellumTag", CLSID_VellumTag}};
  // Keys are listed in the order of their folded names.
  std::map<std::string, std::string> lines;
  // An empty value prints the key alone, as for a key whose default value was never set.
  auto key = [&](const std::string& path, const std::string& value = "") {
    lines[SortKey(path)] = path + (value.empty() ? "" : " = '" + value + "'") + "\n";
  };
  auto named = [&](const std::string& path, const std::string& line) {
    // The \x01 sorts below the \x02 that stands for a separator, so a named value's line falls
    // after its key's own line and before the key's subkeys.
    lines[SortKey(path) + "\x01" + line] = line + "\n";
  };
  key("AppID");
  key("AppID\\" + appId, "Quenbrook");
  key("AppID\\Quenbrook.DLL");
  named("AppID\\Quenbrook.DLL", "AppID\\Quenbrook.DLL : AppID = '" + appId + "'");
  key("CLSID");
  for (const Class& c : classes) {
    // For VellumTag, p is "Quenbrook.VellumTag" and d is "VellumTag Class"; the versioned ProgID
    // adds ".1" to p.
    const std::string clsid = Guid(c.clsid), p = std::string("Quenbrook.") + c.name, d = std::string(c.name) + " Class";
    key(p + ".1", d);
    key(p + ".1\\CLSID", clsid);
    key(p, d);
    key(p + "\\CLSID", clsid);
    key(p + "\\CurVer", p + ".1");
    const std::string k = "CLSID\\" + clsid;
    key(k, d);
    key(k + "\\ProgID", p + ".1");
    key(k + "\\VersionIndependentProgID", p);
    key(k + "\\Programmable");
    key(k + "\\InprocServer32", modulePath);
    named(k + "\\InprocServer32", k + "\\InprocServer32 : ThreadingModel = 'Apartment'");
    key(k + "\\TypeLib", libid);
  }
  key("Interface");
  for (auto [name, iid] : {std::pair{"IVellumField", IID_IVellumField}, std::pair{"IVellumFrame", IID_IVellumFrame},
                           std::pair{"IVellumFrame2", IID_IVellumFrame2}, std::pair{"IVellumTag", IID_IVellumTag},
                           std::pair{"IVellumTag2", IID_IVellumTag2}}) {
    const std::string k = "Interface\\" + Guid(iid);
    key(k, name);
    key(k + "\\ProxyStubClsid", "{00020424-0000-0000-C000-000000000046}");
    key(k + "\\ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}");
    key(k + "\\TypeLib", libid);
    named(k + "\\TypeLib", k + "\\TypeLib : Version = '1.0'");
  }
  key("TypeLib");
  key("TypeLib\\" + libid);
  key("TypeLib\\" + libid + "\\1.0", "Quenbrook 1.0 Type Library");
  key("TypeLib\\" + libid + "\\1.0\\0");
  // The library registered is the module's own TYPELIB resource.
  key("TypeLib\\" + libid + "\\1.0\\0\\win32", modulePath);
  key("TypeLib\\" + libid + "\\1.0\\FLAGS", "8");  // LIBFLAG_FHASDISKIMAGE
  // Written into the map directly because key() would leave out an empty value, while this one is
  // set and is listed as ''.
  lines[SortKey("TypeLib\\" + libid + "\\1.0\\HELPDIR")] = "TypeLib\\" + libid + "\\1.0\\HELPDIR = ''\n";
  std::string out;
  for (auto& [sortKey, line] : lines) out += line;
  return out;
}

// The four container keys are shared with other servers, so unregistration leaves them, empty, in
// place.
std::string ExpectedAfterUnregistration() { return "AppID\nCLSID\nInterface\nTypeLib\n"; }
