#pragma once
// A GoogleTest fixture whose suite shares one penlore-devserver: started before the suite's
// first test, stopped after its last. Each test fails at once, with the server's diagnostics,
// when the server did not come up.

#include <gtest/gtest.h>

#include <string>

#include "sync/testing/dev_backend.h"

namespace penlore::sync::testing {

class DevBackendSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new DevBackend();
    if (!server_->start(DevBackend::binaryIn(PENLORE_BINARY_DIR), startError_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Derived fixtures call this first and stop when it failed (HasFatalFailure()).
  void SetUp() override { ASSERT_NE(server_, nullptr) << startError_; }

  static inline DevBackend* server_ = nullptr;
  static inline std::string startError_;
};

}  // namespace penlore::sync::testing
