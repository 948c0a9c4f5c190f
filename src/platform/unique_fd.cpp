/*
 * Closes the held descriptor, if any, and leaves the owner empty.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

void UniqueFd::Reset() noexcept {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}
