/*
 * Draws the two page views of a PDF pair, either the whole page or an enlarged detail, and writes
 * them as PNGs, optionally with sample files. read_arguments turns the command line into a Drawing
 * or a refusal. A refusal prints the usage and exits 2, and only an accepted command line sets up
 * the handlers and runs draw. draw checks the resolution, renders, then writes the samples before
 * the images, each file atomically.
 */
#include "engine/page_views_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/allocator.hpp"
#include "common/files.hpp"
#include "common/program_text.hpp"
#include "common/termination.hpp"
#include "engine/loop_threads.hpp"
#include "engine/render.hpp"
#include "engine/view_images.hpp"
#include "png/encoder.hpp"

namespace tesmira::engine {
namespace {

std::string usage(const std::string& program) {
    return "usage: " + program +
           " [-h] [--version] BEFORE.pdf AFTER.pdf PAGE DPI BEFORE.png AFTER.png [BEFORE.samples AFTER.samples]\n"
           "       " +
           program + " --detail LEFT TOP WIDTH HEIGHT FACTOR BEFORE.pdf AFTER.pdf PAGE DPI BEFORE.png AFTER.png\n";
}

std::string help(const std::string& program) {
    return usage(program) +
           "\nDraws page PAGE (from 1) of BEFORE.pdf and of AFTER.pdf at DPI (144, 200 or 300) as the\n"
           "comparison saw them, padded to one size, and writes them to BEFORE.png and AFTER.png;\n"
           "with BEFORE.samples and AFTER.samples also what each page was compared on, its plates\n"
           "(the coverage of every ink) or its red, green and blue, written before the images.\n"
           "With --detail only the part LEFT, TOP, WIDTH, HEIGHT (pixels of those images) is drawn,\n"
           "FACTOR (a whole number from 2) times as fine, at most 1200 dpi.\n"
           "Each file appears whole under its name or not at all.\n"
           "\noptions:\n" +
           STANDARD_OPTIONS_HELP;
}

// A whole number and nothing else: "3x", "" or "1e9" is none.
std::optional<int> whole_number(const std::string& text) {
    // std::from_chars takes a leading minus but no plus sign or spaces, and a value outside int's
    // range is an error. So "-5" reads as -5, while "+5" is none.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What the command line asks for.
struct Drawing {
    // An empty before_samples means no sample files were asked for. after_samples is always set
    // together with it.
    std::filesystem::path before_pdf, after_pdf, before_png, after_png, before_samples, after_samples;
    int page = 0, dpi = 0;
    // detail is set only by --detail, and factor stays 0 without it.
    std::optional<cv::Rect> detail;
    int factor = 0;
};

// The drawing the arguments name; a usage message when they name none.
std::variant<Drawing, std::string> read_arguments(std::vector<std::string> arguments) {
    Drawing drawing;
    // The detail form is exactly 12 arguments: the flag, five numbers, and the plain form's six.
    // After the numbers are read, the first six are erased so that the rest reads like the plain
    // form. For example, "--detail 0 0 100 100 2 a.pdf b.pdf 1 200 a.png b.png" leaves "1" at
    // index 2 as PAGE.
    if (!arguments.empty() && arguments.front() == "--detail") {
        // An empty string prints the bare usage with no error line.
        if (arguments.size() != 12) return std::string();
        std::optional<int> numbers[5];
        for (int i = 0; i < 5; ++i) numbers[i] = whole_number(arguments[std::size_t(i) + 1]);
        if (!std::all_of(std::begin(numbers), std::end(numbers), [](auto number) { return number.has_value(); }))
            return std::string("LEFT, TOP, WIDTH, HEIGHT and FACTOR are whole numbers");
        drawing.detail = cv::Rect(*numbers[0], *numbers[1], *numbers[2], *numbers[3]);
        drawing.factor = *numbers[4];
        arguments.erase(arguments.begin(), arguments.begin() + 6);
    } else if (arguments.size() != 6 && arguments.size() != 8) {
        return std::string();
    }
    const std::optional<int> page = whole_number(arguments[2]), dpi = whole_number(arguments[3]);
    // Only the form of the numbers is checked here. The resolution is checked in draw.
    if (!page || !dpi) return std::string("PAGE and DPI are whole numbers");
    drawing.before_pdf = arguments[0];
    drawing.after_pdf = arguments[1];
    drawing.page = *page;
    drawing.dpi = *dpi;
    drawing.before_png = arguments[4];
    drawing.after_png = arguments[5];
    if (arguments.size() == 8) {
        drawing.before_samples = arguments[6];
        drawing.after_samples = arguments[7];
    }
    return drawing;
}

void write_samples(const std::filesystem::path& path, const PageSamples& samples) {
    // encode_samples is given the row stride in bytes, step[0], along with the data pointer,
    // rather than assuming packed rows.
    write_file_atomically(path, encode_samples(samples.layout, samples.pixels.data, samples.pixels.step[0]));
}

int draw(const Drawing& drawing) {
    // The resolution is refused before either PDF is opened.
    check_resolution(drawing.dpi);
    const ViewImages views =
        drawing.detail
            ? draw_view_detail(
                  drawing.before_pdf, drawing.after_pdf, drawing.page, drawing.dpi, *drawing.detail, drawing.factor)
            : draw_view_images(drawing.before_pdf, drawing.after_pdf, drawing.page, drawing.dpi);
    // Checked once the drawing is done and before any file is written.
    check_termination();
    if (!drawing.before_samples.empty()) {
        write_samples(drawing.before_samples, views.before_samples);
        write_samples(drawing.after_samples, views.after_samples);
    }
    write_file_atomically(drawing.before_png, png::encode_png(views.before));
    write_file_atomically(drawing.after_png, png::encode_png(views.after));
    return 0;
}

}  // namespace

int page_views_main(int argc, char** argv) {
    const std::string program = program_name(argc, argv, "tesmira-page-views");
    if (const auto status = answered_help_or_version(argc, argv, program, help(program))) return *status;
    const auto arguments = read_arguments(std::vector<std::string>(argv + 1, argv + argc));
    // A non-empty refusal adds "program: error: ..." after the usage.
    if (const std::string* refusal = std::get_if<std::string>(&arguments)) {
        std::fputs((usage(program) + (refusal->empty() ? "" : program + ": error: " + *refusal + "\n")).c_str(),
                   stderr);
        return 2;
    }
    // These are set up only after the arguments were accepted, so a refused command line returns
    // without them.
    install_termination_handler();
    reuse_freed_canvases();
    run_loops_on_own_threads();
    return helper_status([&] { return draw(std::get<Drawing>(arguments)); });
}

}  // namespace tesmira::engine
