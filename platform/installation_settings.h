// The folders every program of an installation shares, read from the installation's
// Settings.xml (element GunlukKlasoru of the root), so that postilla, postilla-admin and the
// runvale service agree on them whatever the shell's environment.
#pragma once

#include <string>

namespace nvq {

// The log folder Settings.xml at ASettingsPath names: the trimmed text of GunlukKlasoru, a
// relative path taken from the file's own folder. "" when the file is missing or unreadable
// or names none (the program that needs the file reports why it cannot read it). Never throws.
std::string LogFolderInSettings(const std::string& ASettingsPath);

// Makes LogFolder() answer with LogFolderInSettings(ASettingsPath) unless NVQ_LOG_DIR
// overrides it. Called once at start-up by each program.
void UseInstallationLogFolder(const std::string& ASettingsPath);

}  // namespace nvq
