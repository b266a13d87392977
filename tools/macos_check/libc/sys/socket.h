// <sys/socket.h> with Darwin's option against SIGPIPE on a socket (Boost.Asio sets it there).
#include_next <sys/socket.h>
#ifndef SO_NOSIGPIPE
#define SO_NOSIGPIPE 0x1022
#endif
