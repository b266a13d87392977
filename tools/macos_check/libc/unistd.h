// <unistd.h> as macOS declares it: getentropy is in <sys/random.h> there, and glibc's extensions
// are not there at all.
#define getentropy kq_linux_only_getentropy_in_unistd
#define pipe2 kq_linux_only_pipe2
#define dup3 kq_linux_only_dup3
#define gettid kq_linux_only_gettid
#define syncfs kq_linux_only_syncfs
#define execvpe kq_linux_only_execvpe
#define get_current_dir_name kq_linux_only_get_current_dir_name
#define euidaccess kq_linux_only_euidaccess
#define eaccess kq_linux_only_eaccess
#define group_member kq_linux_only_group_member
#define getresuid kq_linux_only_getresuid
#define getresgid kq_linux_only_getresgid
#define copy_file_range kq_linux_only_copy_file_range
#include_next <unistd.h>
#undef getentropy
#undef pipe2
#undef dup3
#undef gettid
#undef syncfs
#undef execvpe
#undef get_current_dir_name
#undef euidaccess
#undef eaccess
#undef group_member
#undef getresuid
#undef getresgid
#undef copy_file_range
