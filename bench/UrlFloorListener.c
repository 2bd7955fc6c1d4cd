/* The floor's other half: a program that takes URLs on a local socket and lights a sign from them,
 * with no more work than that. It opens the sign's serial port (a simulated sign's pseudo-terminal),
 * greets it, listens at SOCKET and prints "READY"; for each connection it reads one line, answers
 * "OK\n", and writes the activation (ON, COLOR from the URL's color=RRGGBB, BRIGHTNESS) to the sign.
 *
 * usage: kelvaro-bench-url-floor-listener SOCKET PORT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

static int writeAll(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written <= 0) {
            return -1;
        }
        data += written;
        size -= (size_t)written;
    }
    return 0;
}

/* The channels of the URL's colour, 0 when it has none. */
static unsigned long colourOf(const char* url) {
    const char* colour = strstr(url, "color=");
    return colour ? strtoul(colour + 6, NULL, 16) & 0xFFFFFFul : 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOCKET PORT\n", argv[0]);
        return 2;
    }
    const int sign = open(argv[2], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sign < 0) {
        perror(argv[2]);
        return 1;
    }
    struct termios mode;
    if (tcgetattr(sign, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(sign, TCSANOW, &mode);
    }
    char line[16384 + 2];
    if (writeAll(sign, "HELLO\n", 6) != 0 || read(sign, line, sizeof line) <= 0) {
        fprintf(stderr, "no sign at %s\n", argv[2]);
        return 1;
    }

    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (strlen(argv[1]) >= sizeof address.sun_path) {
        return 2;
    }
    strcpy(address.sun_path, argv[1]);
    unlink(argv[1]);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (const struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("READY\n");
    fflush(stdout);

    for (;;) {
        const int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        size_t size = 0;
        while (size < sizeof line - 1) {
            const ssize_t count = read(connection, line + size, sizeof line - 1 - size);
            if (count <= 0) {
                break;
            }
            size += (size_t)count;
            if (memchr(line, '\n', size) != NULL) {
                break;
            }
        }
        line[size] = '\0';
        const int accepted = memchr(line, '\n', size) != NULL && writeAll(connection, "OK\n", 3) == 0;
        close(connection);
        if (!accepted) {
            continue;
        }
        const unsigned long colour = colourOf(line);
        char activation[160];
        const int length = snprintf(activation, sizeof activation, "ON\nCOLOR %.17g %.17g %.17g\nBRIGHTNESS 1\n",
                                    (double)((colour >> 16) & 0xFF) / 255.0, (double)((colour >> 8) & 0xFF) / 255.0,
                                    (double)(colour & 0xFF) / 255.0);
        writeAll(sign, activation, (size_t)length);
    }
}
