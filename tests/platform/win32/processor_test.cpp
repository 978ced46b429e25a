#include <gtest/gtest.h>

#include "platform/win32/win32_processor.h"

namespace {

// The machine these tests run on (an x86-64 host, under Wine when cross-built) is an x64 one,
// whether or not its system offers IsWow64Process2.
TEST(Win32Processor, NativeMachineOfAnX64Host) {
  platform::win32::Win32Processor processor;
  EXPECT_EQ(processor.native_machine(), platform::NativeMachine::x64);
}

}  // namespace
