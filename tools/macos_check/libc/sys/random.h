// <sys/random.h> as macOS declares it: getentropy (macOS 10.12), no getrandom.
#define getrandom kq_linux_only_getrandom
#include_next <sys/random.h>
#undef getrandom
#undef GRND_NONBLOCK
#undef GRND_RANDOM
#undef GRND_INSECURE
