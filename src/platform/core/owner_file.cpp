/*
 * Creates a file with mode 0600 or narrows an existing one, doing the checks and the mode change
 * on one open descriptor so that they concern the same file.
 */
#include "platform/core/owner_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status make_owner_only(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return make_error(path + ": " + std::strerror(errno));
    struct stat st {};
    Status result = ok_status();
    if (::fstat(fd, &st) != 0)
        result = make_error(path + ": " + std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        result = make_error(path + ": not a regular file");
    else if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)
        result = make_error(path + ": " + std::strerror(errno));
    ::close(fd);
    return result;
}

}  // namespace platform
