// How long proving a pair's pages alike takes (pdf::page_pairs), the first time in a process, as
// the worker does it once a pair is staged; and how many pages it proved alike. Run it several
// times: each run is one fresh process.
//   page_proof_time OLD.pdf NEW.pdf
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "pdf/page_identity.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OLD.pdf NEW.pdf\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<tesmira::pdf::PagePair> pairs = tesmira::pdf::page_pairs(argv[1], argv[2]);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::size_t alike = 0;
    for (const tesmira::pdf::PagePair& pair : pairs) alike += pair.identical ? 1 : 0;
    std::printf("%.1f ms, %zu of %zu pages proven alike\n", took.count(), alike, pairs.size());
}
