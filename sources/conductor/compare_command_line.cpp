/*
 * Parses the stand-alone comparison command line: options plus exactly two paths. options() builds
 * one table holding the fixed options, one option for each SETTINGS entry in settings_as_listed
 * order, and help and version. Each entry carries an Apply callback that stores its value in the
 * CompareCommandLine or returns a refusal. Reader walks the arguments once and applies each option
 * as soon as it is read, so the first refusal ends the walk. parse_compare_command_line then gives
 * help, then version, precedence over the path count and the --json with --quiet check.
 */
#include "conductor/compare_command_line.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <variant>

#include "common/program_text.hpp"
#include "common/settings_schema.hpp"

namespace tesmira::conductor {
namespace {

using Refusal = std::optional<std::string>;
// Sets what an option asks for on the command line, or refuses its value.
using Apply = std::function<Refusal(CompareCommandLine& line, const std::string& value)>;

struct Option {
    std::string name;  // "--dpi"
    // 0 means the option has no short form.
    char short_name;   // 'q' for "-q", or 0
    bool takes_value;
    Apply apply;  // empty for --help and --version, which the reader acts on itself
};

std::string number(std::int64_t value) { return std::to_string(value); }
std::string range(SettingRange range) { return number(range.low) + " to " + number(range.high); }

// The whole text must be a decimal integer: "", "12x", a leading '+' and values beyond int64 all
// give nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "144, 200 or 300".
std::string resolutions_text() {
    std::string text;
    for (std::size_t i = 0; i < RESOLUTIONS.size(); ++i)
        text += (i == 0 ? "" : i + 1 == RESOLUTIONS.size() ? " or " : ", ") + number(RESOLUTIONS[i]);
    return text;
}

Option flag(std::string name, char short_name, std::function<void(CompareCommandLine&)> set) {
    // A flag ignores the value; Reader has already refused any attached one.
    return {std::move(name), short_name, false, [set](CompareCommandLine& line, const std::string&) -> Refusal {
                set(line);
                return std::nullopt;
            }};
}

// What a setting's option takes: "144, 200 or 300", "0 to 255".
std::string allowed_values(const Setting& setting) {
    return setting.type == SettingType::resolution ? resolutions_text() : range(setting.range);
}

// A flag's option sets the value other than its default; a number's takes one of its values.
Option setting_option(const Setting& setting) {
    const std::string name = setting.option, key = setting.key;
    if (setting.type == SettingType::flag) {
        // The option writes the opposite of the default as a boolean: --no-stamp writes false for
        // stamp (default 1), and --tiny-markers writes true (default 0).
        const bool value = setting.default_value == 0;
        return flag(name, 0, [key, value](CompareCommandLine& line) { line.settings[key] = value; });
    }
    // Points into the static SETTINGS array, so it stays valid inside the stored callback.
    const Setting* described = &setting;
    return {
        name, 0, true, [described, name, key](CompareCommandLine& line, const std::string& value) -> Refusal {
            const std::optional<std::int64_t> parsed = whole_number(value);
            // "--dpi 250" is refused as "option --dpi must be 144, 200 or 300", and "--border 7"
            // as "option --border must be a whole number from 1 to 6".
            if (!parsed || !described->accepts(*parsed))
                return "option " + name +
                       (described->type == SettingType::resolution ? " must be " : " must be a whole number from ") +
                       allowed_values(*described);
            // Stored under the setting's record key; a repeated option overwrites the earlier
            // value.
            line.settings[key] = *parsed;
            return std::nullopt;
        }};
}

// The settings in the order their options are listed: those taking a value as the table has
// them, then the flags that turn a setting on, then those that turn one off.
std::vector<const Setting*> settings_as_listed() {
    std::vector<const Setting*> listed;
    for (const Setting& setting : SETTINGS) listed.push_back(&setting);
    const auto rank = [](const Setting* setting) {
        // dpi, tolerance, opacity and border rank 0, tiny_markers and grain rank 1, and stamp
        // ranks 2. The stable sort keeps table order within a rank, ending with --tiny-markers,
        // --noise, --no-stamp.
        return setting->type != SettingType::flag ? 0 : setting->default_value == 0 ? 1 : 2;
    };
    std::stable_sort(
        listed.begin(), listed.end(), [&](const Setting* a, const Setting* b) { return rank(a) < rank(b); });
    return listed;
}

// A setting's line of the help: "  --border N        outline width in pixels, 1 to 6 (default 2)".
std::string help_line(const Setting& setting) {
    constexpr std::size_t NAMES_WIDTH = 18;  // where the descriptions start, as in the other lines
    std::string names = setting.option, text = setting.option_help;
    if (setting.type != SettingType::flag) {
        names += " N";
        // A resolution reads "render at N dpi: 144, 200 or 300 (default 300)"; a number appends ",
        // 0 to 255 (default 1)".
        text += (setting.type == SettingType::resolution ? ": " : ", ") + allowed_values(setting) + " (default " +
                number(setting.default_value) + ")";
    }
    // Pads the names to 18 columns, or adds a single space after a longer name, so descriptions
    // line up with the fixed help lines.
    names.resize(std::max(NAMES_WIDTH, names.size() + 1), ' ');
    return "  " + names + text + "\n";
}

const std::vector<Option>& options() {
    // Built once on first use. Its order decides the order in which an ambiguous prefix lists its
    // matches.
    static const std::vector<Option> all = [] {
        std::vector<Option> options = {
            {"--output",
             0,
             true,
             [](CompareCommandLine& line, const std::string& value) -> Refusal {
                 if (value.empty()) return "option --output needs a folder";
                 line.output = value;
                 return std::nullopt;
             }},
            {"--report",
             0,
             true,
             [](CompareCommandLine& line, const std::string& value) -> Refusal {
                 if (value.empty()) return "option --report needs a file";
                 line.report = value;
                 return std::nullopt;
             }},
            flag("--json", 0, [](CompareCommandLine& line) { line.json = true; }),
            flag("--quiet", 'q', [](CompareCommandLine& line) { line.quiet = true; }),
            flag("--progress", 0, [](CompareCommandLine& line) { line.progress = ProgressDisplay::shown; }),
            flag("--no-progress", 0, [](CompareCommandLine& line) { line.progress = ProgressDisplay::hidden; }),
        };
        for (const Setting* setting : settings_as_listed()) options.push_back(setting_option(*setting));
        // Help gets the short form "-h"; its empty callback marks it for the reader to handle
        // itself.
        options.push_back({"--help", 'h', false, {}});
        options.push_back({"--version", 0, false, {}});
        return options;
    }();
    return all;
}

std::string settings_help() {
    std::string text;
    for (const Setting* setting : settings_as_listed()) text += help_line(*setting);
    return text;
}

std::string usage(const std::string& program) { return "usage: " + program + " [OPTION]... OLD NEW\n"; }

// The option an argument names: its long name exactly or shortened to a prefix that names only
// it, or its short name. The refusal when it names none or several.
std::variant<const Option*, std::string> option_named(const std::string& name) {
    std::vector<const Option*> matches;
    for (const Option& option : options()) {
        // A short form matches only a two-character argument such as "-q"; "-qq" matches nothing,
        // since short options do not combine.
        if (name == option.name || (name.size() == 2 && option.short_name != 0 && name[1] == option.short_name))
            return &option;
        // Only arguments starting with "--" and longer than it can be prefixes; an exact name
        // found later still returns first.
        if (name.size() > 2 && name.starts_with("--") && option.name.starts_with(name)) matches.push_back(&option);
    }
    if (matches.size() == 1) return matches.front();
    if (matches.empty()) return "unrecognized option: " + name;
    std::string names;
    for (const Option* option : matches) names += (names.empty() ? "" : ", ") + option->name;
    // "--no" gives "ambiguous option: --no could be --no-progress, --noise, --no-stamp".
    return "ambiguous option: " + name + " could be " + names;
}

// Reads the options and the paths; a refusal's text, or nothing.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    Refusal read(CompareCommandLine& line, std::vector<std::string>& paths, bool& help, bool& version) {
        bool options_ended = false;
        // next_ is a member so that read_option can consume the following argument as the option's
        // value.
        for (next_ = 0; next_ < arguments_.size();) {
            const std::string argument = arguments_[next_++];
            // "-", anything not starting with '-', and every argument after "--" are paths.
            if (options_ended || argument == "-" || !argument.starts_with("-")) {
                paths.push_back(argument);
            } else if (argument == "--") {
                options_ended = true;
            } else if (Refusal refusal = read_option(argument, line, help, version)) {
                return refusal;
            }
        }
        return std::nullopt;
    }

private:
    Refusal read_option(const std::string& argument, CompareCommandLine& line, bool& help, bool& version) {
        // '=' splits only long options; "-q=1" goes to option_named whole and is unrecognized.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = argument.substr(equals + 1);
        const auto named = option_named(argument.substr(0, equals));
        if (const std::string* refusal = std::get_if<std::string>(&named)) return *refusal;
        const Option& option = *std::get<const Option*>(named);

        // "--json=1" is refused rather than ignored.
        if (!option.takes_value && attached) return "option " + option.name + " takes no value";
        // Help and version are only noted here and the walk goes on, so a later refusal, as in
        // "--help --bogus", still wins.
        if (option.name == "--help") help = true;
        if (option.name == "--version") version = true;
        if (!option.apply) return std::nullopt;
        std::string value;
        if (option.takes_value) {
            // The next argument is taken whatever it looks like: "--output --json" keeps "--json"
            // as the folder.
            if (!attached && next_ >= arguments_.size()) return "option " + option.name + " needs a value";
            value = attached ? *attached : arguments_[next_++];
        }
        return option.apply(line, value);
    }

    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
};

}  // namespace

std::string compare_help(const std::string& program) {
    return usage(program) +
           "Compares the old and the new version of print-ready PDFs page by page, as the\n"
           "desktop application does, and prints a line for each file and each changed page.\n"
           "OLD and NEW are two PDF files, or two folders whose PDFs are paired by name.\n"
           "\n"
           "options:\n"
           "  --output DIR      keep the result folder (flat result PDFs) in DIR; without it\n"
           "                    nothing is kept\n"
           "  --report FILE     write the change report, a PDF of every change with its page,\n"
           "                    place, old and new pictures and words, to FILE (never\n"
           "                    replacing an existing file)\n"
           "  --json            print the events, one JSON line each, instead of the summary\n"
           "  -q, --quiet       print nothing; the exit status tells\n"
           "  --progress        show the progress on standard error, terminal or not\n"
           "  --no-progress     never show it (it is shown on a terminal unless --quiet)\n" +
           settings_help() +
           "  -h, --help        show this help and exit\n"
           "  --version         show the version and exit\n"
           "Long options may be shortened to any prefix that names only one.\n"
           "\n"
           "Exit status: 0 when no page differs; 1 when some page differs, the page counts\n"
           "differ or a PDF of a folder has no partner; 2 on a refusal or an error (its message\n"
           "on standard error); 130 when interrupted.\n";
}

CompareParse parse_compare_command_line(const std::string& program, const std::vector<std::string>& arguments) {
    CompareParse outcome;
    CompareCommandLine line;
    std::vector<std::string> paths;
    bool help = false, version = false;
    Refusal refusal = Reader(arguments).read(line, paths, help, version);
    // Help wins over version when both are given, and both come before the path checks.
    if (!refusal && help) {
        outcome.output = compare_help(program);
        return outcome;
    }
    if (!refusal && version) {
        outcome.output = version_text(program);
        return outcome;
    }
    // Three paths give "only OLD and NEW are taken"; one or none ask for both.
    if (!refusal && paths.size() != 2)
        refusal = paths.size() < 2 ? "an old and a new PDF (or folder) are required" : "only OLD and NEW are taken";
    if (!refusal && line.json && line.quiet) refusal = "--json and --quiet cannot be given together";
    if (refusal) {
        outcome.exit_status = 2;
        // Adds a pointer to --help after the usage line and the message, unlike the worker's
        // refusals.
        outcome.error = usage(program) + program + ": error: " + *refusal + "\n" + "Try '" + program +
                        " --help' for more information.\n";
        return outcome;
    }
    // The first path is the old PDF or folder and the second the new one, in the order given.
    line.before = paths[0];
    line.after = paths[1];
    outcome.command_line = std::move(line);
    return outcome;
}

}  // namespace tesmira::conductor
