// The main of every Qt test binary: an offscreen QApplication (unless the
// environment names another platform), then the gtest run. A run fails at
// once, clearly, when no CJK font is installed: every picture with Chinese
// text would be wrong. Listing tests (for ctest) needs neither.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "common/qt/fonts.h"

namespace {

class CjkFontCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(ostrevin::HasCjkFont())
        << "no CJK font found (WenQuanYi Micro Hei, Noto Sans CJK SC or Microsoft YaHei); "
           "install fonts-wqy-microhei";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!listing) {
    ostrevin::InstallFontSubstitutions();
    ::testing::AddGlobalTestEnvironment(new CjkFontCheck);
  }
  return RUN_ALL_TESTS();
}
