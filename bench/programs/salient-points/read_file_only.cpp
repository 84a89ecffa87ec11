// read_file_only FILE: reads the whole file into memory and exits, the floor of any reader's time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return 1;
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.get() + got, size + 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got == size + 1) break;
    }
    ::close(fd);
    return got == size ? 0 : 1;
}
