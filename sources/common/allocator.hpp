#pragma once
// Page-sized buffers (canvases, plates, differences, masks, result images) come from one pool
// for the whole run, kept across pages and threads, so that their memory is touched once: a
// fresh 300-dpi A4 canvas takes 160–220 ms to fill the first time, against about 1.5 ms once it
// is in use. The pool's blocks are whole 2 MiB units, 2 MiB-aligned, and given transparent huge
// pages (madvise(MADV_HUGEPAGE)) where the kernel hands them out without compacting memory first,
// which makes even their first touch about ten times cheaper. A block's contents are undefined
// when it is taken: it is cleared only where a drawing does not overwrite it anyway.
#include <cstddef>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace tesmira {

// OpenCV's arrays of at least POOLED_BYTES are taken from the pool from now on (every cv::Mat
// made without an allocator of its own), and the heap keeps the smaller blocks that MuPDF frees
// for the next page, with few arenas, so that a block freed in one thread serves another. Call
// once at the start of a program that compares pages.
void reuse_freed_canvases();

inline constexpr std::size_t POOLED_BYTES = std::size_t(1) << 20;

// A block of at least `bytes` from the pool, given back when the last copy of the pointer goes.
// Throws std::bad_alloc.
std::shared_ptr<unsigned char> large_block(std::size_t bytes);

// The most the pool keeps, in use and free together; a freed block beyond it is given back to
// the system at once. A block is always handed out, even beyond the limit: a page larger than
// the whole budget still runs. Without a call, 1 GiB.
void limit_pooled_memory(std::size_t bytes);

// Whether the kernel's transparent huge page defrag setting, as its file shows it ("always defer
// defer+madvise [madvise] never"), lets a fault in a region given MADV_HUGEPAGE take a huge page
// only where one is free. Under "always", "defer+madvise" and "madvise" (Debian's default) the
// faulting thread compacts memory first: on a machine whose memory had been in use for a while,
// a 20-page run spent 13.8 s in the kernel against 0.6 s without the advice.
bool huge_pages_without_stalls(std::string_view defrag);

// The pool's free blocks, and the heap's free memory, given back to the system, several blocks
// at once on threads of their own, while the caller goes on; it waits for them when it goes.
// For the end of a run, once no page will take a block again: the process would otherwise free
// their memory on one thread as it ends. Blocks given back later are not affected; without
// threads, nothing is given back early.
class ReleasedPool {
public:
    ReleasedPool();
    ~ReleasedPool();
    ReleasedPool(const ReleasedPool&) = delete;
    ReleasedPool& operator=(const ReleasedPool&) = delete;

private:
    std::vector<std::thread> threads_;
};

struct PooledMemory {
    std::size_t in_use = 0;  // bytes of the blocks handed out and not yet given back
    std::size_t kept = 0;    // bytes of the free blocks kept for later
    std::size_t peak = 0;    // the most in use at once since the last reset_pooled_peak()
};
PooledMemory pooled_memory();
void reset_pooled_peak();

}  // namespace tesmira
