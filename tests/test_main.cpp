// The unit tests run on SDL's dummy video and audio drivers: no window, no
// sound card, the same code paths.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/process.h"

int main(int argc, char** argv) {
  if (!rotorix::os::GetEnv("SDL_VIDEODRIVER")) rotorix::os::SetEnv("SDL_VIDEODRIVER", "dummy");
  if (!rotorix::os::GetEnv("SDL_AUDIODRIVER")) rotorix::os::SetEnv("SDL_AUDIODRIVER", "dummy");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
