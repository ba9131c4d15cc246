/*
 * Builds paths under the test data and examples directories from build-time macros, and reads a
 * whole file, failing the current test when it cannot.
 */
#pragma once

#include "FileAccess.h"

#include <gtest/gtest.h>

#include <string>

namespace rvf::test {

inline std::string dataPath(const std::string &name) { return std::string(RVF_TEST_DATA_DIR) + "/" + name; }
inline std::string examplePath(const std::string &name) { return std::string(RVF_EXAMPLES_DIR) + "/" + name; }

inline std::string readBytes(const std::string &path)
{
    auto bytes = readWholeFile(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or(std::string());
}

} // namespace rvf::test
