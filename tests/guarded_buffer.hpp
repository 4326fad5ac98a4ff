// An output buffer of exactly the requested size that ends where an
// inaccessible page begins, so that a write past its end crashes at once.
// WebAssembly has no page protection: there, guard bytes on both sides are
// checked when the buffer goes, and a changed one aborts.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__wasi__)
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nibhex::test {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : size_(size) {
#if defined(__wasi__)
        base_ = static_cast<char*>(std::malloc(size + 2 * kGuard));
        if (base_ == nullptr) std::abort();
        std::memset(base_, kGuardByte, size + 2 * kGuard);
        data_ = base_ + kGuard;
#else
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
#endif
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#elif defined(__wasi__)
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (base_[i] != kGuardByte || data_[size_ + i] != kGuardByte) std::abort();
        }
        std::free(base_);
#else
        munmap(base_, mapped_);
#endif
    }

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string str(std::size_t n) const { return {data_, n}; }

private:
#if defined(__wasi__)
    static constexpr std::size_t kGuard = 64;
    static constexpr char kGuardByte = static_cast<char>(0xA5);  // never in a listing
#else
    static std::size_t page_size() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
#endif

    std::size_t size_;
#if !defined(__wasi__)
    std::size_t mapped_ = 0;
#endif
    char* base_ = nullptr;
    char* data_ = nullptr;
};

}  // namespace nibhex::test
