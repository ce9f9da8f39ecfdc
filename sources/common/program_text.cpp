/*
 * Texts and exit statuses shared by the package's programs: the version text, the name from
 * argv[0], the answer to a lone help or version option, and the status of a helper's work.
 */
#include "common/program_text.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "common/errors.hpp"
#include "common/termination.hpp"

namespace tesmira {

std::string version_text(const std::string& program) {
    // TESMIRA_VERSION must expand to a string literal, joined at compile time with the text around
    // it.
    return program + " " TESMIRA_VERSION
                     "\nLicence AGPL-3.0-or-later: GNU Affero General Public License, version 3 or later.\n";
}

std::string program_name(int argc, char** argv, const std::string& fallback) {
    if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') return fallback;
    return std::filesystem::path(argv[0]).filename().string();
}

std::optional<int> answered_help_or_version(int argc, char** argv, const std::string& program,
                                            const std::string& help) {
    // Any other argument count, even "--help" with more arguments, is left to the program's own
    // option parsing.
    if (argc != 2) return std::nullopt;
    const std::string option = argv[1];
    if (option == "-h" || option == "--help")
        std::fputs(help.c_str(), stdout);
    else if (option == "--version")
        std::fputs(version_text(program).c_str(), stdout);
    else
        return std::nullopt;
    return 0;
}

int helper_status(const std::function<int()>& work) {
    constexpr int EXIT_TERMINATED = 130;
    try {
        return work();
    } catch (const TerminationRequested&) {
        return EXIT_TERMINATED;
    } catch (const std::exception& error) {
        // A failure that comes while stopping after SIGTERM counts as the stop, and its text is
        // not printed.
        if (termination_requested()) return EXIT_TERMINATED;
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

}  // namespace tesmira
