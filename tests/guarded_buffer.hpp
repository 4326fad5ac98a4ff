// An output buffer of exactly the requested size that ends where an
// inaccessible page begins, so that a write past its end crashes at once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nibhex::test {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : size_(size) {
        const std::size_t page = page_size();
        const std::size_t data_pages = (size + page - 1) / page;
        mapped_ = (data_pages + 1) * page;
#if defined(_WIN32)
        base_ = static_cast<char*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (base_ == nullptr || !VirtualProtect(base_ + data_pages * page, page, PAGE_NOACCESS, &old)) std::abort();
#else
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<char*>(p);
        if (mprotect(base_ + data_pages * page, page, PROT_NONE) != 0) std::abort();
#endif
        data_ = base_ + data_pages * page - size;
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, mapped_);
#endif
    }

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string str(std::size_t n) const { return {data_, n}; }

private:
    static std::size_t page_size() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    std::size_t size_;
    std::size_t mapped_ = 0;
    char* base_ = nullptr;
    char* data_ = nullptr;
};

}  // namespace nibhex::test
