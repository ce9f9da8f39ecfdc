/*
 * Counts live RunningPage objects in one process-wide atomic and compares that count with the
 * processors of the CPU affinity, which processors_to_spare reads once.
 */
#include "common/processor_share.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tesmira {
namespace {

std::atomic<int> running{0};

}  // namespace

int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The hardware thread count serves only when the affinity cannot be read.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

RunningPage::RunningPage() { ++running; }
RunningPage::~RunningPage() { --running; }

bool processors_to_spare() {
    static const int processors = usable_processors();
    return running.load(std::memory_order_relaxed) < processors;
}

}  // namespace tesmira
