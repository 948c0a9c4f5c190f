#pragma once
// Memory for the measuring buffers, mapped from the kernel rather than taken from the
// heap: its pages become resident only when first written, are given back whole when it
// goes, and can be counted, so that the program's own memory can be told apart from
// what measuring it costs.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class MappedPages {
public:
    // Raises std::runtime_error when the kernel refuses the mapping.
    explicit MappedPages(size_t bytes);
    ~MappedPages();
    MappedPages(const MappedPages&) = delete;
    MappedPages& operator=(const MappedPages&) = delete;

    void* Data() const { return m_data; }
    size_t Bytes() const { return m_bytes; }
    // The part of it in memory now, in KiB: the pages written so far.
    int64_t ResidentKib() const;

private:
    void* m_data = nullptr;
    size_t m_bytes = 0;
};

// An array of count elements that are never constructed: they hold nothing until written.
template <class T> class MappedArray {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                      std::is_trivially_destructible_v<T>,
                  "an element must need no construction, or every page would be touched");

public:
    explicit MappedArray(size_t count) : m_pages(count * sizeof(T)), m_count(count) {}
    T& operator[](size_t i) { return static_cast<T*>(m_pages.Data())[i]; }
    const T& operator[](size_t i) const { return static_cast<const T*>(m_pages.Data())[i]; }
    const T* Data() const { return static_cast<const T*>(m_pages.Data()); }
    size_t Size() const { return m_count; }
    int64_t ResidentKib() const { return m_pages.ResidentKib(); }

private:
    MappedPages m_pages;
    size_t m_count;
};
