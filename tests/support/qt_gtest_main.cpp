// Test entry point: a QApplication on the offscreen platform, then GoogleTest.
// This is the one place that chooses the platform for every test program: one
// screen of 1366 x 768, a common laptop's, on which every window must fit.
#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
  const std::string screens = "/tmp/nomenta-test-screen-" + std::to_string(getpid()) + ".json";
  {
    std::ofstream out(screens);
    out << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,)"
        << R"( "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})";
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
  std::signal(SIGPIPE, SIG_IGN);  // a server that refuses a body mid-upload closes the socket
  QApplication app(argc, argv);
  std::remove(screens.c_str());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
