// Feeds every stored input of one fuzz target (its seeds and the inputs
// of fixed faults) through the target's entry point: one test case per
// file. A broken property aborts the case that holds the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
  namespace fs = std::filesystem;

  // Every regular file below the ':'-separated folders; missing folders
  // hold nothing.
  std::vector<fs::path> storedInputs()
  {
    std::vector<fs::path> inputs;
    std::istringstream dirs(FUZZ_INPUT_DIRS);
    std::string dir;
    while (std::getline(dirs, dir, ':'))
      {
        if (!fs::is_directory(dir))
          continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
          if (entry.is_regular_file())
            inputs.push_back(entry.path());
      }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
  }

  std::string caseName(const ::testing::TestParamInfo<fs::path>& info)
  {
    std::string name = info.param.parent_path().parent_path().filename().string() + "_" +
                       info.param.filename().string();
    std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
    return name;
  }

  class StoredInput : public ::testing::TestWithParam<fs::path>
  {
  };

  TEST_P(StoredInput, KeepsEveryProperty)
  {
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    EXPECT_EQ(
      0, LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  INSTANTIATE_TEST_SUITE_P(Files, StoredInput, ::testing::ValuesIn(storedInputs()), caseName);
} // namespace
