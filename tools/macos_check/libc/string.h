// <string.h> as macOS declares it: strerror_r is the POSIX one, returning an int (glibc's GNU
// one returns the text); none of glibc's memrchr, rawmemchr, mempcpy, strchrnul, strverscmp.
#define strerror_r kq_gnu_strerror_r
#define memrchr kq_linux_only_memrchr
#define rawmemchr kq_linux_only_rawmemchr
#define mempcpy kq_linux_only_mempcpy
#define strchrnul kq_linux_only_strchrnul
#define strverscmp kq_linux_only_strverscmp
#include_next <string.h>
#undef strerror_r
#undef memrchr
#undef rawmemchr
#undef mempcpy
#undef strchrnul
#undef strverscmp
#ifndef KQ_MACOS_STRING
#define KQ_MACOS_STRING
extern "C" int strerror_r(int errnum, char* strerrbuf, size_t buflen);
#endif
