// The public C++ API from several threads at once: designs read, used and dropped while other
// threads do the same, with nothing but the API's own header. Built also on its own with
// ThreadSanitizer (make test-tsan), so it needs nothing from the library's internals (nor from
// the other tests' support).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/dataindexbx_api.h"

namespace dataindexbx {
namespace {

const std::string kTwoSegments = DIBX_FIXTURES "/api/two_segments.ind";

// Runs each test in a fresh directory of its own (the API library writes its log there).
class ApiThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dibx-api-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_, previous_;
};

// Four threads read a design (from its file or its text), ask it for outlines, symbols, a
// picture and an expression, and drop it, all at once: every answer is the one a single
// thread gets, and freeing a design never races with another thread's call.
TEST_F(ApiThreadsTest, DesignsReadUsedAndDroppedInEveryThread) {
  const std::string& path = kTwoSegments;
  const Design reference = Design::read(path);
  const std::string text = reference.text();
  const auto outlines = reference.outlines();
  const auto symbols = reference.symbols();
  ASSERT_EQ(outlines.size(), 2u);
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        try {
          Design d = (t + i) % 2 ? Design::read(path) : Design::from_text(text);
          if (d.outlines() != outlines || d.symbols() != symbols) ++wrong;
          if (d.to_svg().find("<svg") == std::string::npos) ++wrong;
          if (d.evaluate("len*2") != 40 || evaluate("a+1", {{"a", double(t)}}) != t + 1) ++wrong;
          // A design moved over another frees the one it replaces.
          d = Design::read(path, {{"len", 10.0}});
          if (d.extent()[3] != 20) ++wrong;
        } catch (const Error& e) {
          ++failed;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace dataindexbx
