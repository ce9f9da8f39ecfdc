#include "conductor/page_budget.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "common/processor_share.hpp"

namespace tesmira::conductor {
namespace {

// Bytes a pixel of the page that one page holds at its peak: its pooled page buffers as
// bench/page_memory measures them (the pages drawn, their plates, the difference, the masks,
// the result and the banded image being encoded), and what MuPDF holds beside them, which the
// worker's peak memory tells as pages are added (TESMIRA_PAGES_AT_ONCE 1 to 8): about a byte on
// screen, 3 to 6 for a page drawn on its plates too, its images decoded for both drawings. On
// the bench pairs at 300 dpi: a press page with two spot inks compared 24.3 in the pool and 30.5
// in all. A screen page compared is faded where it was drawn and lets its old page go once the
// differences are found: 8.2 in the pool (18.8 with the noise pass, which keeps both pages); one
// proven alike 3.9 (5.1); a press page proven alike 12.5.
std::size_t bytes_per_pixel(const PageKind& kind) {
    if (kind.identical) return kind.plates ? 20 : kind.noise ? 6 : 5;
    return kind.plates ? 31 : kind.noise ? 20 : 9;
}

std::optional<long long> environment_number(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end || value < 1) return std::nullopt;
    return value;
}

}  // namespace

std::size_t page_bytes(long long pixels, const PageKind& kind) {
    return std::size_t(std::max(0LL, pixels)) * bytes_per_pixel(kind);
}

std::size_t worker_bytes(const MemoryRoom& room) {
    std::size_t whole = MAX_WORKER_BYTES;
    // Half of what the machine has available leaves the rest to the operator's other programs;
    // a cgroup's or the address space's room is the process's own and counts whole.
    if (room.available) whole = std::min(whole, *room.available / 2);
    for (const auto& own : {room.cgroup, room.address_space})
        if (own) whole = std::min(whole, *own);
    return whole;
}

PageBudget choose_budget() {
    PageBudget budget;
    budget.pages_at_once = int(environment_number("TESMIRA_PAGES_AT_ONCE").value_or(usable_processors()));
    std::size_t whole = worker_bytes(memory_room());
    if (const auto mib = environment_number("TESMIRA_MEMORY_BUDGET_MIB")) whole = std::size_t(*mib) << 20;
    budget.page_bytes = whole > FIXED_BYTES ? whole - FIXED_BYTES : 0;
    return budget;
}

}  // namespace tesmira::conductor
