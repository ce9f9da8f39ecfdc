/*
 * Draws the compare run's progress on a terminal as one line, rewritten in place after a carriage
 * return. take turns each progress event into the page text and draws it at once. A ticker thread
 * redraws every second so the elapsed time moves during a long page, and both draw under the one
 * mutex. finish stops the ticker, clears the line and throws the first failed write's error. The
 * destructor stops and clears without throwing.
 */
#include "conductor/compare_progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/name_form.hpp"
#include "common/threads.hpp"
#include "common/unicode.hpp"
#include "conductor/compare_summary.hpp"

namespace tesmira::conductor {
namespace {

constexpr std::size_t FALLBACK_WIDTH = 80;

// The terminal's width, less the last column, where some terminals wrap at once.
std::size_t usable_width(std::FILE* terminal) {
    winsize size{};
    // A width of 0 or 1 counts as unknown, so the 80 columns of the fallback stand in. Either way
    // one column is left out, giving 79 for the fallback.
    const bool known = ::ioctl(::fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 1;
    return (known ? std::size_t(size.ws_col) : FALLBACK_WIDTH) - 1;
}

// "1:05", "1:02:03".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    char text[32];
    // 65 seconds gives "1:05"; 3723 seconds gives "1:02:03".
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, std::string single_name)
    : terminal_(terminal), single_name_(std::move(single_name)) {
    // Where the process may start no thread, the line is drawn at each page only.
    try {
        ticker_ = std::jthread([this](std::stop_token stop) { tick(stop); });
    } catch (const std::system_error& failure) {
        // Only a refusal at the thread limit is borne, which leaves ticker_ empty so that only
        // take redraws; any other failure propagates.
        if (!thread_limit_reached(failure)) throw;
    }
}

ProgressLine::~ProgressLine() {
    stop_ticking();
    std::unique_lock lock(mutex_);
    clear(lock);
}

void ProgressLine::take(const std::string& event, const Json& fields) {
    if (event != "progress") return;
    // Each field falls back: the file's page and page count to the run's page and total, and the
    // name to the single pair's name.
    std::string page = line_safe_name(fields.value("name", single_name_)) + ": page " +
                       std::to_string(fields.value("file_page", fields.value("page", 0))) + " of " +
                       std::to_string(fields.value("file_pages", fields.value("total", 0)));
    if (fields.contains("file_total"))
        page += " (file " + std::to_string(fields.value("file_index", 0)) + " of " +
                std::to_string(fields.value("file_total", 0)) + ")";
    std::unique_lock lock(mutex_);
    page_ = std::move(page);
    draw(lock);
}

void ProgressLine::finish() {
    stop_ticking();
    std::unique_lock lock(mutex_);
    clear(lock);
    if (write_error_ != 0) throw std::system_error(write_error_, std::generic_category(), "standard error");
}

void ProgressLine::draw(std::unique_lock<std::mutex>&) {
    if (page_.empty()) return;
    // The name gives way first, so that the page and the time stay in sight.
    const std::string time = ", " + elapsed_text(std::chrono::steady_clock::now() - started_);
    const std::size_t width = usable_width(terminal_);
    std::string line = cut_to_columns(page_ + time, width);
    // With width 79 and a time ", 1:05" of 6 columns, a page too long is cut to 73 columns and the
    // time stays whole. If the time alone does not fit, the joined text is cut as one.
    if (terminal_columns(page_ + time) > width && terminal_columns(time) < width)
        line = cut_to_columns(page_, width - terminal_columns(time)) + time;
    const std::size_t line_width = terminal_columns(line);
    // Spaces cover what is left of a longer line before; no escape sequence, so that any
    // terminal shows it.
    put("\r" + line + std::string(drawn_width_ > line_width ? drawn_width_ - line_width : 0, ' '));
    // The widest line ever drawn is kept, so clear blanks every column written.
    drawn_width_ = std::max(line_width, drawn_width_);
}

void ProgressLine::clear(std::unique_lock<std::mutex>&) {
    if (drawn_width_ == 0) return;
    put("\r" + std::string(drawn_width_, ' ') + "\r");
    drawn_width_ = 0;
}

void ProgressLine::put(const std::string& text) {
    if ((std::fwrite(text.data(), 1, text.size(), terminal_) != text.size() || std::fflush(terminal_) != 0) &&
        write_error_ == 0)
        write_error_ = errno;
}

void ProgressLine::stop_ticking() {
    ticker_.request_stop();
    if (ticker_.joinable()) ticker_.join();
}

void ProgressLine::tick(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The predicate is always false, so the wait returns only after a second or on a stop request,
    // and the loop then tells the two apart.
    while (!redraw_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; })) {
        if (stop.stop_requested()) return;
        draw(lock);
    }
}

}  // namespace tesmira::conductor
