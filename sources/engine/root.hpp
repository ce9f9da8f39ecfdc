#pragma once
#include <filesystem>

namespace tesmira::engine {

// The folder that holds "references/": DATA_FOLDER below the running executable's prefix
// (symbolic links resolved), as install_layout.hpp places programs: "/usr/share/tesmira" for
// "/usr/libexec/tesmira/TesmiraWorker", "build/share/tesmira" for "build/tests/engine/…".
// Refused with a message when it is not there; never looked for above the prefix.
const std::filesystem::path& ROOT();

}  // namespace tesmira::engine
