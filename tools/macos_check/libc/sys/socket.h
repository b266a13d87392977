// <sys/socket.h> as macOS declares it: no accept4 or SOCK_CLOEXEC and SOCK_NONBLOCK socket types
// (set FD_CLOEXEC and O_NONBLOCK with fcntl there); Darwin's option against SIGPIPE on a socket
// (Boost.Asio sets it there).
#define accept4 kq_linux_only_accept4
#define SOCK_CLOEXEC kq_linux_only_SOCK_CLOEXEC  // glibc's are enumerators as well as macros
#define SOCK_NONBLOCK kq_linux_only_SOCK_NONBLOCK
#include_next <sys/socket.h>
#undef accept4
#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK
#ifndef SO_NOSIGPIPE
#define SO_NOSIGPIPE 0x1022
#endif
