// <fcntl.h> as macOS declares it: none of Linux's open flags O_PATH, O_TMPFILE, O_DIRECT and
// O_NOATIME, nor its file calls fallocate, splice, tee, readahead and sync_file_range.
#define fallocate kq_linux_only_fallocate
#define splice kq_linux_only_splice
#define tee kq_linux_only_tee
#define vmsplice kq_linux_only_vmsplice
#define readahead kq_linux_only_readahead
#define sync_file_range kq_linux_only_sync_file_range
#include_next <fcntl.h>
#undef fallocate
#undef splice
#undef tee
#undef vmsplice
#undef readahead
#undef sync_file_range
#undef O_PATH
#undef O_TMPFILE
#undef O_DIRECT
#undef O_NOATIME
