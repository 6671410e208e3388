#pragma once

// Installations of any size written to disk, as an administrator would roll them out: the
// loader's folder and N application folders, each with an eight-line configuration file that
// names two LISP files, a VLX, a VBA project and a menu, all present. The first 99 applications
// get a check box (with the loader's own, 100 of the dialog's 108), the others always load.
// Every second application has a customisation file beside its menu source.

#include <filesystem>

namespace zet::testing {

// Writes the installation into `root` (created; existing files are overwritten). The loader's
// module folder is `root / "ZETLoader"`.
void WriteGeneratedInstallation(const std::filesystem::path& root, int applications);

}  // namespace zet::testing
