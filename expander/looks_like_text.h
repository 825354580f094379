// Whether a source named as an image is text (the list, a note): most
// likely a name in the wrong place.
#ifndef EXPANDER_LOOKS_LIKE_TEXT_H_
#define EXPANDER_LOOKS_LIKE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace fds {

// How much of the source's front tells whether it is text.
inline constexpr std::size_t kTextLook = 4096;

// True when `front`, a file's first bytes, reads as text: no control byte
// but the blanks and line ends, and at least half of it plain ASCII, in
// UTF-8 (or an 8-bit code page) or in UTF-16 behind its byte order mark. A
// disk image starts with a control byte (01, or the header's "FDS" and 1A).
bool looks_like_text(std::span<const std::uint8_t> front);

}  // namespace fds

#endif  // EXPANDER_LOOKS_LIKE_TEXT_H_
