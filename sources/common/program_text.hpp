#pragma once
// What every program of the package prints for --version and how it reads "--help".
#include <functional>
#include <optional>
#include <string>

namespace tesmira {

// "PROGRAM VERSION\n", the first line of --version as GNU programs print it, followed by
// the licence line.
std::string version_text(const std::string& program);

// The help's lines for -h/--help and --version, as every program of the package prints them.
inline constexpr const char* STANDARD_OPTIONS_HELP =
    "  -h, --help  show this help message and exit\n"
    "  --version   show the program's version and exit\n";

// The program's name as it was started: the last component of argv[0], or `fallback`.
std::string program_name(int argc, char** argv, const std::string& fallback);

// A command line of "-h", "--help" or "--version" alone, as the helper programs answer it: `help`
// or the version text printed on standard output, and the exit status 0. Nothing for any other.
std::optional<int> answered_help_or_version(int argc, char** argv, const std::string& program, const std::string& help);

// The exit status of a helper program's `work`: what it returns; 130 once SIGTERM has asked it to
// stop (TerminationRequested, or any failure after the request); 1 after any other failure, whose
// text goes to standard error.
int helper_status(const std::function<int()>& work);

}  // namespace tesmira
