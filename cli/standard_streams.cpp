// Holding the places of closed standard streams.
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

void HoldStandardStreams(void) {
    // Opened the wrong way round: write-only for input, read-only for the outputs.
    const int heldModes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; fd++) {
        // Every lower number is taken by now, so open gives this one.
        if (fcntl(fd, F_GETFD) == -1) {
            open("/dev/null", heldModes[fd]);
        }
    }
}
