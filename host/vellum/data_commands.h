#pragma once
#include <string>

// `vellum export-data FILE POSITION FIELD OUT`: writes a binary field's data to OUT.
int ExportDataCommand(const std::string& path, const std::string& position, const std::string& field,
                      const std::string& out);
// `vellum import-data FILE POSITION FIELD IN`: puts IN into a binary field and saves the
// file's ID3v2 tag; with `dryRun` only prints what would change and writes nothing.
int ImportDataCommand(const std::string& path, const std::string& position, const std::string& field,
                      const std::string& in, bool dryRun);
