// The sizes that decide how far, and on which thread, the host reads what a page sends: the page
// bridge's request bodies and posted messages, and the scheme handler that hands bodies over.
#pragma once

#include <cstddef>

namespace kq {

// The largest request body or posted message the host reads. A page's payloads are commands'
// arguments; the largest a command takes is image data, and a 1024 x 1024 RGBA image written as a
// JSON array of numbers is about 15 MiB. Checked before anything of the payload is copied.
inline constexpr std::size_t kMaxPayloadBytes = std::size_t{32} << 20;

// The largest payload a transport finishes on the main thread, where it arrives, when its command
// answers at once: reading it takes microseconds. Larger payloads are read on the task runtime.
inline constexpr std::size_t kAnsweredAtOnceBytes = std::size_t{16} << 10;

// The largest posted message built whole at once. A larger one has only its routing members built
// until its call is authorized, so that a page without the key, or calling a command it may not,
// never has a large tree built. Selecting reads the text twice (routing, then payload), so it is
// kept for messages whose tree is worth not building.
inline constexpr std::size_t kBuiltWhole = std::size_t{64} << 10;

// The largest request body the scheme handler keeps from counting it, read once in one chunk of
// this size; a larger body is read again straight into a buffer of its size, as growing a buffer
// while reading costs a page fault a page.
inline constexpr std::size_t kKeptBytes = std::size_t{64} << 10;

}  // namespace kq
