#pragma once
// Where the program keeps its files. Both hosts and the command-line tool honour the XDG
// variables, so tests run on throw-away directories.

#include <filesystem>

namespace penlore::common {

inline constexpr const char* kApplicationId = "com.vantrel.penlore";

// $XDG_DATA_HOME/com.vantrel.penlore, else ~/.local/share/com.vantrel.penlore.
std::filesystem::path dataDirectory();
// $XDG_CONFIG_HOME/com.vantrel.penlore, else ~/.config/com.vantrel.penlore.
std::filesystem::path configDirectory();
// The per-machine key/value storage file: configDirectory()/local-storage.json.
std::filesystem::path keyValueStoreFile();
// $XDG_DOWNLOAD_DIR, else ~/Downloads.
std::filesystem::path downloadDirectory();
// $HOME, else the password database's home directory, else the current directory.
std::filesystem::path homeDirectory();

}  // namespace penlore::common
