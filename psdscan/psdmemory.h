// Memory for decoded pixels and scratch planes. Large blocks are mapped on
// their own and backed by huge pages where the system allows: faulting in
// hundreds of megabytes 4 KB at a time costs more than decoding them. Every
// block starts zero-filled, so the allocator leaves value-initialised
// elements as they are.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Zero-filled; null when the memory cannot be had.
void *AllocatePSDBlock(size_t bytes);
void FreePSDBlock(void *block, size_t bytes);

template <typename T>
struct PSDAllocator {
    using value_type = T;

    PSDAllocator() = default;
    template <typename U>
    PSDAllocator(const PSDAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void *p = AllocatePSDBlock(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }

    void deallocate(T *p, size_t n) noexcept { FreePSDBlock(p, n * sizeof(T)); }

    // The block is zero already.
    template <typename U>
    void construct(U *) noexcept
    {
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const PSDAllocator<T> &, const PSDAllocator<U> &)
{
    return true;
}
template <typename T, typename U>
bool operator!=(const PSDAllocator<T> &, const PSDAllocator<U> &)
{
    return false;
}

template <typename T>
using PSDVector = std::vector<T, PSDAllocator<T>>;

// A run of elements inside a block that someone else owns (the document's
// pixel arena).
template <typename T>
class PSDSpan {
public:
    PSDSpan() = default;
    PSDSpan(T *data, size_t size) : m_data(data), m_size(size) {}

    T *data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t i) const { return m_data[i]; }
    T &front() const { return m_data[0]; }
    T *begin() const { return m_data; }
    T *end() const { return m_data + m_size; }

    bool operator==(const PSDSpan &other) const
    {
        if (m_size != other.m_size)
            return false;
        for (size_t i = 0; i < m_size; ++i) {
            if (m_data[i] != other.m_data[i])
                return false;
        }
        return true;
    }

private:
    T *m_data = nullptr;
    size_t m_size = 0;
};
