/*
 * Owns a private anonymous read-write mapping used for the measuring buffers, unmaps it on
 * destruction, and reports how much of it is resident by asking mincore page by page.
 */
#include "figures/mapped_pages.h"

#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {
size_t PageBytes() {
    return size_t(sysconf(_SC_PAGESIZE));
}
} // namespace

MappedPages::MappedPages(size_t bytes) : m_bytes(bytes) {
    // A size of 0 maps nothing.
    if (bytes == 0)
        return;
    m_data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_data == MAP_FAILED) {
        // Cleared before throwing, so m_data never holds MAP_FAILED.
        m_data = nullptr;
        throw std::runtime_error("cannot map " + std::to_string(bytes >> 10) +
                                 " KiB for the measuring buffers");
    }
    // A huge page would make one report's write resident as 2 MiB.
    madvise(m_data, bytes, MADV_NOHUGEPAGE);
}

MappedPages::~MappedPages() {
    if (m_data)
        munmap(m_data, m_bytes);
}

int64_t MappedPages::ResidentKib() const {
    if (!m_data)
        return 0;
    const size_t page = PageBytes();
    // One byte per page, rounded up: 10000 bytes with 4096-byte pages gives 3.
    std::vector<unsigned char> resident((m_bytes + page - 1) / page);
    if (mincore(m_data, m_bytes, resident.data()) != 0)
        return 0;
    int64_t pages = 0;
    for (const unsigned char r : resident)
        pages += r & 1;
    // With 4096-byte pages each resident page adds 4 KiB.
    return pages * int64_t(page >> 10);
}
