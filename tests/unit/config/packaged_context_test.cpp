/*
 * Checks the context assembled from data built into the program, and the machinery that unpacks
 * and builds it. Assets go from a packed table into AssetStore, which runs Brotli decompression at
 * each lookup and answers a damaged entry with no value. Some tests read the real page and icon,
 * others feed the store small tables of their own, packed by `compress`. The last two run
 * build_context_on_thread, once with a builder that returns and once with one that throws, which
 * ends the process.
 */
#include "config/packaged_context.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "config/build_settings.hpp"

namespace kq::config {
namespace {

TEST(PackagedContext, PackageInformation) {
  const PackagedContext ctx = make_packaged_context();
  EXPECT_EQ(ctx.package_info.name, "KarvelQorva");
  EXPECT_EQ(ctx.package_info.version.to_string(), "1.0.0");
  EXPECT_EQ(ctx.package_info.authors, "you");
  EXPECT_EQ(ctx.package_info.description, "A Orvane App");
  EXPECT_EQ(ctx.package_info.crate_name, "app");
  EXPECT_EQ(ctx.pattern, Pattern::Brownfield);
  EXPECT_FALSE(ctx.app_icon);
  EXPECT_FALSE(ctx.family_global_scripts);
}

TEST(PackagedContext, VersionText) {
  // The two lists are the pre-release and build parts. Their items are joined with dots behind `-`
  // and `+`, and an empty list adds no sign, so {2, 11, 5} prints as 2.11.5.
  EXPECT_EQ((SemanticVersion{2, 11, 5, {}, {}}).to_string(), "2.11.5");
  EXPECT_EQ((SemanticVersion{1, 0, 0, {"beta", "2"}, {"abc"}}).to_string(), "1.0.0-beta.2+abc");
}

TEST(PackagedContext, BuiltInPageIsTheOnlyAsset) {
  const PackagedContext ctx = make_packaged_context();
  ASSERT_EQ(build::packed_assets().size(), 1u);
  EXPECT_EQ(build::packed_assets()[0].key, "/index.html");

  const auto page = ctx.assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->starts_with("<!doctype html>\n<html lang=\"zh-CN\">"));
  EXPECT_NE(page->find("<title>KarvelQorva</title>"), std::string::npos);
  EXPECT_NE(page->find("<p>正在连接 qorva.karvel.ai…</p>"), std::string::npos);
  EXPECT_NE(page->find("<a href=\"https://qorva.karvel.ai/\">若未跳转请点此</a>"),
            std::string::npos);
  EXPECT_NE(page->find("location.replace(\"https://qorva.karvel.ai/\")"), std::string::npos);
  EXPECT_NE(page->find("background: #0a0a0f"), std::string::npos);
  EXPECT_EQ(page->find('@'), std::string::npos) << "a placeholder was left in the page";

  // Keys are matched exactly: no slash is added, a directory does not lead to its index page, and
  // case matters.
  for (const char* key : {"/", "", "index.html", "/index.htm", "/INDEX.HTML"})
    EXPECT_FALSE(ctx.assets.get(key)) << key;
  const auto hashes = ctx.assets.csp_hashes("/index.html");
  EXPECT_TRUE(hashes.empty());
}

TEST(PackagedContext, DefaultWindowIcon) {
  const PackagedContext ctx = make_packaged_context();
  ASSERT_TRUE(ctx.default_window_icon);
  const RgbaImageView& icon = *ctx.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 * 32 pixels at 4 bytes each make 4096. The assertion has to hold before `pixel` is used,
  // since a span does not check its bounds.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels are stored row by row, so (3, 16) starts at byte (16 * 32 + 3) * 4 = 2060.
  auto pixel = [&](int x, int y) { return icon.rgba.subspan(std::size_t(y * 32 + x) * 4, 4); };
  // Indigo body, fully opaque.
  auto body = pixel(3, 16);
  EXPECT_EQ(body[0], 99);
  EXPECT_EQ(body[1], 102);
  EXPECT_EQ(body[2], 241);
  EXPECT_EQ(body[3], 255);
  // Rounded corners: the corner pixel is transparent, its neighbours partly so.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_LT(pixel(1, 1)[3], 255);
  // The white line crosses the middle of the picture.
  bool white = false;
  // Red and green are enough to recognise the line, since the body has only 99 and 102 there.
  for (int x = 0; x < 32; ++x) white |= pixel(x, 18)[0] == 255 && pixel(x, 18)[1] == 255;
  EXPECT_TRUE(white);
}

// Packs test data in the form the store expects.
std::vector<unsigned char> compress(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Passed in as the room available and overwritten with the length produced, so the buffer has to
  // be cut to it afterwards.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

TEST(AssetStore, DecompressesLargeAssetsAndRefusesBrokenStreams) {
  std::string big;
  // Numbered lines give text that is over the 1000-byte limit used below by a factor of at least
  // 100.
  for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + "\n";
  const auto good = compress(big);
  auto truncated = good;
  // Half a stream begins correctly and then just stops, which must give no value and not the part
  // decoded so far.
  truncated.resize(truncated.size() / 2);
  const std::vector<unsigned char> garbage = {0xff, 0x00, 0x13, 0x37};
  const build::PackedAsset assets[] = {
      {"/big.txt", good}, {"/empty.bin", {}}, {"/garbage", garbage}, {"/truncated", truncated}};
  // A lookup does not tell a broken entry from a missing one: both come back empty, and no
  // exception leaves `get`.
  const AssetStore store(assets);
  EXPECT_EQ(store.get("/big.txt"), big);
  EXPECT_EQ(store.get("/big.txt"), big) << "every lookup decompresses afresh";
  EXPECT_FALSE(store.get("/empty.bin"));
  EXPECT_FALSE(store.get("/garbage"));
  EXPECT_FALSE(store.get("/truncated"));
  EXPECT_FALSE(store.get("/missing"));
  // Called directly, the decompressor throws where the store would answer with nothing.
  EXPECT_THROW(brotli_decompress(good, 1000), Failure) << "output past the limit is refused";
}

// The hashes that apply to all pages come first, followed by those of the page itself. A page
// without an entry still gets the global one.
TEST(AssetStore, HashLookupJoinsGlobalAndPageHashes) {
  const AssetStore store({}, {{CspHash::Kind::Script, "'sha256-g'"}},
                         {{"/a.html", {{CspHash::Kind::Style, "'sha256-a'"}}}});
  const auto a = store.csp_hashes("/a.html");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].value, "'sha256-g'");
  EXPECT_EQ(a[1].kind, CspHash::Kind::Style);
  EXPECT_EQ(store.csp_hashes("/b.html").size(), 1u);
}

using ContextThreadDeathTest = ::testing::Test;

// The builder passed in runs on the new thread, so it can measure that thread from the inside and
// leave the results in the locals it captures by reference.
TEST(ContextThread, BuildsOnANamedThreadWithAnEightMiBStack) {
  std::string name;
  std::size_t stack = 0;
  const PackagedContext ctx = build_context_on_thread([&] {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    // Fills `attr` from the running thread, not from the defaults, so the size read next is the
    // real one. The attributes must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // A deep frame that would not fit a small default stack.
    volatile char frame[6 << 20];
    // Writing to both ends through a volatile array makes the thread really use 6 MiB of stack; an
    // array left untouched could be dropped.
    frame[0] = 1;
    frame[sizeof frame - 1] = frame[0];
    return make_packaged_context();
  });
  EXPECT_EQ(ctx.package_info.name, "KarvelQorva");
  EXPECT_EQ(name, "generated orvan");  // the 15 bytes Linux keeps
  EXPECT_GE(stack, std::size_t{8} << 20);
}

TEST(ContextThreadDeathTest, FailingContextEndsWith101) {
  // In this style the test program is started again for the death test instead of only being
  // forked, which suits a statement that creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The return type is spelled out because a body that only throws would be deduced as void. The
  // pattern ends in `$`, so no further output may follow the second message.
  EXPECT_EXIT(build_context_on_thread(
                  []() -> PackagedContext { throw std::runtime_error("broken constant data"); }),
              ::testing::ExitedWithCode(101),
              "thread 'generated orvane context creation' panicked:\nbroken constant data\n"
              "the generated Orvane `Context` panicked during creation\n$");
}

}  // namespace
}  // namespace kq::config
