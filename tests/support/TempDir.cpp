/*
 * Creates a uniquely named folder, builds paths and writes files inside it, and deletes the whole
 * tree when the object goes.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace test_support
{
  TempDir::TempDir(const std::string& prefix)
  {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed for " + templ);
    m_path = buf.data();
  }

  TempDir::~TempDir()
  {
    // With an error code remove_all reports a failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }

  std::string TempDir::file(const std::string& name) const
  {
    return m_path + "/" + name;
  }

  std::string TempDir::write(const std::string& name, const std::string& content) const
  {
    std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
      throw std::runtime_error("cannot write " + path);
    return path;
  }
} // namespace test_support
