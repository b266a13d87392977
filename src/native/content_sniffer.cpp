/*
 * Names the media type of a body by comparing its bytes with a table of signatures, then trying a
 * few text formats. The table is scanned from the top and the first entry whose two parts both
 * match decides, so the order of entries is part of the result. When no signature fits, HTML is
 * tried, then an XML declaration, then a script's "#!", and plain text is the fallback. HTML and
 * XML may follow white space, while signatures and "#!" are compared at fixed offsets.
 */
#include "native/content_sniffer.hpp"

#include <array>
#include <cstddef>

namespace kq::native {
namespace {

using namespace std::string_view_literals;

// Bytes expected at an offset.
struct Part {
  // Counted from the start of the body: "ustar" at 257 needs a body of at least 262 bytes.
  std::size_t offset;
  // Built with the sv suffix so that the length counts embedded NUL bytes; made from a plain C
  // string, "\0asm" would end before its first letter.
  std::string_view bytes;
};

// A signature matches when all of its parts do; the second part is optional.
struct Signature {
  Part first;
  Part second;
  std::string_view type;
};

// matches() runs on this part too, so it has to hold for every body, even an empty one; otherwise
// no one-part signature could match.
constexpr Part kNone{0, ""sv};

// Narrower signatures come before the broader ones they share a prefix with.
constexpr std::array kSignatures{
    // Images.
    Signature{{0, "\x89PNG\r\n\x1A\n"sv}, kNone, "image/png"},
    Signature{{0, "\xFF\xD8\xFF"sv}, kNone, "image/jpeg"},
    Signature{{0, "GIF87a"sv}, kNone, "image/gif"},
    Signature{{0, "GIF89a"sv}, kNone, "image/gif"},
    Signature{{0, "RIFF"sv}, {8, "WEBP"sv}, "image/webp"},
    Signature{{0, "BM"sv}, {6, "\0\0\0\0"sv}, "image/bmp"},
    Signature{{0, "\0\0\1\0"sv}, kNone, "image/vnd.microsoft.icon"},
    Signature{{0, "\0\0\2\0"sv}, kNone, "image/vnd.microsoft.icon"},
    Signature{{0, "II*\0"sv}, kNone, "image/tiff"},
    Signature{{0, "MM\0*"sv}, kNone, "image/tiff"},
    Signature{{0, "8BPS"sv}, kNone, "image/vnd.adobe.photoshop"},
    Signature{{0, "\xFF\x0A"sv}, kNone, "image/jxl"},
    Signature{{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}, kNone, "image/jxl"},
    Signature{{4, "ftypavif"sv}, kNone, "image/avif"},
    Signature{{4, "ftypavis"sv}, kNone, "image/avif"},
    Signature{{4, "ftypheic"sv}, kNone, "image/heic"},
    Signature{{4, "ftypheix"sv}, kNone, "image/heic"},
    Signature{{4, "ftypmif1"sv}, kNone, "image/heif"},
    // Audio.
    Signature{{0, "RIFF"sv}, {8, "WAVE"sv}, "audio/wav"},
    Signature{{0, "FORM"sv}, {8, "AIFF"sv}, "audio/aiff"},
    Signature{{0, "OggS\0"sv}, kNone, "audio/ogg"},
    Signature{{0, "fLaC"sv}, kNone, "audio/flac"},
    Signature{{0, "ID3"sv}, kNone, "audio/mpeg"},
    Signature{{0, "\xFF\xFB"sv}, kNone, "audio/mpeg"},
    Signature{{0, "\xFF\xF3"sv}, kNone, "audio/mpeg"},
    Signature{{0, "\xFF\xF2"sv}, kNone, "audio/mpeg"},
    Signature{{0, "\xFF\xF1"sv}, kNone, "audio/aac"},
    Signature{{0, "\xFF\xF9"sv}, kNone, "audio/aac"},
    Signature{{0, "MThd"sv}, kNone, "audio/midi"},
    Signature{{4, "ftypM4A "sv}, kNone, "audio/mp4"},
    // Video.
    Signature{{0, "RIFF"sv}, {8, "AVI "sv}, "video/x-msvideo"},
    Signature{{4, "ftypqt  "sv}, kNone, "video/quicktime"},
    Signature{{4, "ftyp"sv}, kNone, "video/mp4"},
    Signature{{0, "\x1A\x45\xDF\xA3"sv}, kNone, "video/webm"},
    Signature{{0, "\0\0\1\xBA"sv}, kNone, "video/mpeg"},
    Signature{{0, "\0\0\1\xB3"sv}, kNone, "video/mpeg"},
    Signature{{0, "FLV\x01"sv}, kNone, "video/x-flv"},
    // Archives and compressed data.
    Signature{{0, "PK\x03\x04"sv}, kNone, "application/zip"},
    Signature{{0, "PK\x05\x06"sv}, kNone, "application/zip"},
    Signature{{0, "PK\x07\x08"sv}, kNone, "application/zip"},
    Signature{{0, "\x1F\x8B\x08"sv}, kNone, "application/gzip"},
    Signature{{0, "7z\xBC\xAF\x27\x1C"sv}, kNone, "application/x-7z-compressed"},
    Signature{{0, "Rar!\x1A\x07"sv}, kNone, "application/vnd.rar"},
    Signature{{0, "BZh"sv}, kNone, "application/x-bzip2"},
    Signature{{0,
               "\xFD"
               "7zXZ\0"sv},
              kNone,
              "application/x-xz"},
    Signature{{0, "\x28\xB5\x2F\xFD"sv}, kNone, "application/zstd"},
    Signature{{0, "\x04\x22\x4D\x18"sv}, kNone, "application/x-lz4"},
    Signature{{0, "MSCF"sv}, kNone, "application/vnd.ms-cab-compressed"},
    Signature{{257, "ustar"sv}, kNone, "application/x-tar"},
    // Fonts.
    Signature{{0, "wOFF"sv}, kNone, "font/woff"},
    Signature{{0, "wOF2"sv}, kNone, "font/woff2"},
    Signature{{0, "\0\1\0\0"sv}, kNone, "font/ttf"},
    Signature{{0, "true"sv}, {4, "\0"sv}, "font/ttf"},
    Signature{{0, "OTTO"sv}, kNone, "font/otf"},
    Signature{{0, "ttcf"sv}, kNone, "font/collection"},
    // Documents and databases.
    Signature{{0, "%PDF-"sv}, kNone, "application/pdf"},
    Signature{{0, "%!PS-Adobe-"sv}, kNone, "application/postscript"},
    Signature{{0, "{\\rtf"sv}, kNone, "application/rtf"},
    Signature{{0, "SQLite format 3\0"sv}, kNone, "application/vnd.sqlite3"},
    Signature{{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, kNone, "application/x-ole-storage"},
    // Executables and code.
    Signature{{0, "\0asm"sv}, kNone, "application/wasm"},
    Signature{{0,
               "\x7F"
               "ELF"sv},
              kNone,
              "application/x-executable"},
    Signature{{0, "\xFE\xED\xFA\xCE"sv}, kNone, "application/x-mach-binary"},
    Signature{{0, "\xFE\xED\xFA\xCF"sv}, kNone, "application/x-mach-binary"},
    Signature{{0, "\xCE\xFA\xED\xFE"sv}, kNone, "application/x-mach-binary"},
    Signature{{0, "\xCF\xFA\xED\xFE"sv}, kNone, "application/x-mach-binary"},
    Signature{{0, "\xCA\xFE\xBA\xBE"sv}, kNone, "application/x-mach-binary"},
    Signature{{0, "MZ"sv}, kNone, "application/vnd.microsoft.portable-executable"},
    Signature{{0, "dex\n"sv}, kNone, "application/vnd.android.dex"},
};

// The offset is checked first because the sizes are unsigned. For a 100-byte body and offset 257
// the subtraction would wrap to a huge value and pass the length test, and substr would then throw
// inside a noexcept function, ending the program.
constexpr bool matches(std::string_view bytes, const Part& part) noexcept {
  return part.offset <= bytes.size() && bytes.size() - part.offset >= part.bytes.size() &&
         bytes.substr(part.offset, part.bytes.size()) == part.bytes;
}

constexpr bool is_leading_space(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\x0C' || c == '\r' || c == ' ';
}

// Changes ASCII letters without consulting the locale: 'd' becomes 'd' - 'a' + 'A' = 'D', and
// bytes outside a to z pass unchanged.
constexpr char to_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `bytes` begins with `upper`, which is written in capitals.
constexpr bool starts_with_ignoring_case(std::string_view bytes, std::string_view upper) noexcept {
  // Keeps the loop from reading past the end of a short body.
  if (bytes.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (to_upper(bytes[i]) != upper[i]) return false;
  }
  return true;
}

// A body of nothing but white space gives an empty view, since substr accepts an index equal to
// the size.
std::string_view skip_leading_space(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size() && is_leading_space(bytes[i])) ++i;
  return bytes.substr(i);
}

// Written in capitals for starts_with_ignoring_case. A short tag ahead of a longer one does not
// hide it: "<body>" fails "<B" because "o" follows, and the loop goes on to "<BODY".
constexpr std::array kHtmlTags{
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
    "<!--"sv,
};

}  // namespace

bool looks_like_html(std::string_view bytes) noexcept {
  const std::string_view text = skip_leading_space(bytes);
  for (std::string_view tag : kHtmlTags) {
    // The size must exceed the tag's because the byte after it is read; a body ending right at
    // "<html" is not taken as HTML. That byte also keeps "<article>" from passing as "<A".
    if (starts_with_ignoring_case(text, tag) && text.size() > tag.size() &&
        (text[tag.size()] == '>' || text[tag.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

std::string_view sniff_content_type(std::string_view bytes) noexcept {
  // A body with "ftypavif" at offset 4 stops at image/avif; with "ftypisom" it goes on to the bare
  // "ftyp" entry, video/mp4.
  for (const Signature& s : kSignatures) {
    if (matches(bytes, s.first) && matches(bytes, s.second)) return s.type;
  }
  if (looks_like_html(bytes)) return "text/html";
  if (skip_leading_space(bytes).starts_with("<?xml")) return "text/xml";
  if (bytes.starts_with("#!")) return "text/x-shellscript";
  return "text/plain";
}

}  // namespace kq::native
