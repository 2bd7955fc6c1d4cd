/* The floor for `kelvaro URL`: the least a client can do to hand a URL to a running program. It
 * connects to the listener's local socket, sends the URL and a line feed, and waits for "OK\n",
 * as the launcher does; linked statically, it loads no shared library.
 *
 * usage: kelvaro-bench-url-floor-client SOCKET URL */
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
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

int main(int argc, char** argv) {
    if (argc != 3 || strlen(argv[1]) >= sizeof(((struct sockaddr_un*)0)->sun_path)) {
        return 2;
    }
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, argv[1]);
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0 || connect(connection, (const struct sockaddr*)&address, sizeof address) != 0) {
        return 1;
    }
    if (writeAll(connection, argv[2], strlen(argv[2])) != 0 || writeAll(connection, "\n", 1) != 0) {
        return 1;
    }
    char answer[3];
    size_t received = 0;
    while (received < sizeof answer) {
        const ssize_t count = read(connection, answer + received, sizeof answer - received);
        if (count <= 0) {
            return 1;
        }
        received += (size_t)count;
    }
    return memcmp(answer, "OK\n", 3) == 0 ? 0 : 1;
}
