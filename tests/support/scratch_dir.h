// A data folder of the running test alone, in the temp folder:
// <prefix>-<pid>-<test name>. A parameterised test's name holds "/" ("Case/0"),
// which would make a nested folder whose parent outlives the test, so it
// becomes "_".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

inline std::filesystem::path TestScratchDir(const std::string& prefix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + name);
}

}  // namespace test_support
