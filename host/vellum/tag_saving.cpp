#include "host/vellum/tag_saving.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstdio>

#include "host/vellum/save_group.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/tag_versions.h"

bool DeferSaves(IVellumTag* tag) {
  CComPtr<IVellumSaveMode> mode;
  return SUCCEEDED(tag->QueryInterface(IID_IVellumSaveMode, reinterpret_cast<void**>(&mode))) && mode &&
         SUCCEEDED(mode->put_DeferSaves(VARIANT_TRUE));
}

SaveSession::SaveSession(IVellumTag* tag, const std::string& path, const SaveSettings& settings)
    : m_tag(tag), m_path(path), m_settings(settings) {
  VARIANT_BOOL hadV1 = VARIANT_FALSE;
  tag->get_HasV1Tag(&hadV1);
  m_hadV1 = hadV1 == VARIANT_TRUE;
  if (settings.dryRun) std::printf("%s\n", path.c_str());
}

bool SaveSession::Save(const std::string& done) {
  // The record follows the properties: when the tag did not change, neither did they.
  VARIANT_BOOL changed = VARIANT_FALSE;
  m_tag->get_HasChanged(&changed);
  const bool rewriteV1 = m_hadV1 && !m_settings.keepV1 && changed == VARIANT_TRUE;
  if (m_settings.dryRun) {
    std::fputs(done.c_str(), stdout);
    // A new tag, and an ID3v2.2 tag, are saved as ID3v2.3.
    std::string version = m_settings.version.empty() ? ReadTagVersions(m_path).v2 : m_settings.version;
    if (version.empty() || version == "ID3v2.2") version = "ID3v2.3";
    if (changed == VARIANT_TRUE)
      std::printf("  ID3v2 tag: would be saved as %s\n", version.c_str());
    else
      std::printf("  ID3v2 tag: unchanged\n");
    if (rewriteV1) std::printf("  ID3v1 record: would be rewritten from the properties\n");
    return true;
  }
  if (m_settings.group) {
    // The record goes with the save in one write, unless it is to stay as it is.
    m_settings.group->Add(m_tag, m_path, rewriteV1 ? 2 : 1, done, rewriteV1 || !m_hadV1);
    return true;
  }
  std::fputs(done.c_str(), stdout);
  return SaveAlone(m_tag, m_path, rewriteV1);
}
