#include "native/content_sniffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kq::native {
namespace {

using namespace std::string_literals;

TEST(SniffHtmlTest, TagAfterLeadingWhitespaceFollowedBySpaceOrGreaterThan) {
  struct Case {
    std::string bytes;
    bool html;
  };
  const Case cases[] = {
      {"<!doctype html>", true},
      {"<!DOCTYPE HTML>", true},
      {"<!DocType Html >", true},
      {"<!doctype html5>", false},
      {"<!doctypehtml>", false},
      {" \t\n\f\r<html>", true},
      {"\v<html>", false},
      {"\xEF\xBB\xBF<html>", false},
      {"x<html>", false},
      {"<html lang=en>", true},
      {"<html\t>", false},
      {"<html\n>", false},
      {"<html", false},
      {"<htmlx>", false},
      {"<head>", true},
      {"<script src=x>", true},
      {"<iframe>", true},
      {"<h1>", true},
      {"<h2>", false},
      {"<div>", true},
      {"<font>", true},
      {"<table>", true},
      {"<a href=x>", true},
      {"<a>", true},
      {"<abbr>", false},
      {"<style>", true},
      {"<title>", true},
      {"<b>", true},
      {"<body>", true},
      {"<br>", true},
      {"<br/>", false},
      {"<p>", true},
      {"<P >", true},
      {"<pre>", false},
      {"<!-- comment -->", true},
      {"<!-->", true},
      {"<!--x", false},
      {"<span>", false},
      {"", false},
      {"   ", false},
      {"<", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(looks_like_html(c.bytes), c.html);
    EXPECT_EQ(sniff_content_type(c.bytes) == "text/html", c.html);
  }
}

TEST(SniffContentTypeTest, SignaturesInOrder) {
  struct Case {
    std::string bytes;
    std::string_view type;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\r"s, "image/png"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"GIF87a"s, "image/gif"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"GIF88a"s, "text/plain"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
      {"RIFF\x10\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"RIFF\x10\0\0\0WEB"s, "text/plain"},
      {"BM\x36\0\0\0\0\0\0\0"s, "image/bmp"},
      {"BMW is a car"s, "text/plain"},
      {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"II*\0"s, "image/tiff"},
      {"MM\0*"s, "image/tiff"},
      {"\0\0\0\x1C"
       "ftypavif"s,
       "image/avif"},
      {"\0\0\0\x18"
       "ftypM4A "s,
       "audio/mp4"},
      {"\0\0\0\x18"
       "ftypisom"s,
       "video/mp4"},
      {"\0\0\0\x14"
       "ftypqt  "s,
       "video/quicktime"},
      {"\0\0\0\x18"
       "ftyp"s,
       "video/mp4"},
      {"\0\0\0\x18"
       "fty"s,
       "text/plain"},
      {"\x1A\x45\xDF\xA3"s, "video/webm"},
      {"OggS\0\x02"s, "audio/ogg"},
      {"fLaC\0\0\0\x22"s, "audio/flac"},
      {"ID3\x04"s, "audio/mpeg"},
      {"MThd\0\0\0\x06"s, "audio/midi"},
      {"PK\x03\x04"s, "application/zip"},
      {"\x1F\x8B\x08\0"s, "application/gzip"},
      {"7z\xBC\xAF\x27\x1C"s, "application/x-7z-compressed"},
      {"Rar!\x1A\x07\x01\0"s, "application/vnd.rar"},
      {"BZh91AY"s, "application/x-bzip2"},
      {"\xFD"
       "7zXZ\0"s,
       "application/x-xz"},
      {"\x28\xB5\x2F\xFD"s, "application/zstd"},
      {std::string(257, 'x') + "ustar\0", "application/x-tar"},
      {"wOFF\0\1\0\0"s, "font/woff"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {"\0\1\0\0\0\x0C"s, "font/ttf"},
      {"OTTO\0\x0C"s, "font/otf"},
      {"%PDF-1.7"s, "application/pdf"},
      {"SQLite format 3\0"s, "application/vnd.sqlite3"},
      {"SQLite format 3"s, "text/plain"},
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"\x7F"
       "ELF\x02\x01"s,
       "application/x-executable"},
      {"\xCF\xFA\xED\xFE"s, "application/x-mach-binary"},
      {"MZ\x90\0"s, "application/vnd.microsoft.portable-executable"},
      {"<?xml version=\"1.0\"?>"s, "text/xml"},
      {"\n <?xml version=\"1.0\"?>"s, "text/xml"},
      {"<?xml-stylesheet?><html>"s, "text/xml"},
      {"#!/bin/sh\necho"s, "text/x-shellscript"},
      {" #!/bin/sh"s, "text/plain"},
      {"plain words"s, "text/plain"},
      {"{\"json\": true}"s, "text/plain"},
      {""s, "text/plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_content_type(c.bytes), c.type) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace kq::native
