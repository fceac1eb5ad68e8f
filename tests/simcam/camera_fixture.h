// The camera under test of the simulated camera's own tests: one started
// camera per test, replaced when a test starts another.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simcam/camera.h"

namespace simcam_test {

class CameraTest : public ::testing::Test {
 protected:
  // Starts a camera with `config` in place of the one before.
  void StartCamera(const simcam::SimConfig& config) {
    camera_.reset();
    camera_ = std::make_unique<simcam::Camera>(config);
    std::string error;
    ASSERT_TRUE(camera_->Start(&error)) << error;
  }
  // Starts a camera at `address` with the default configuration.
  void StartCameraAt(const char* address) {
    simcam::SimConfig config;
    config.address = address;
    StartCamera(config);
  }

  std::unique_ptr<simcam::Camera> camera_;
};

}  // namespace simcam_test
