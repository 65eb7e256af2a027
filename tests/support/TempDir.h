// A fresh folder under $TMPDIR (or /tmp), removed with its contents on
// destruction.
#ifndef TEST_SUPPORT_TEMPDIR_H
#define TEST_SUPPORT_TEMPDIR_H

#include <string>

namespace test_support
{
  class TempDir
  {
  public:
    explicit TempDir(const std::string& prefix = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes `content` to file(name) and returns that path.
    std::string write(const std::string& name, const std::string& content) const;

  private:
    std::string m_path;
  };
} // namespace test_support

using test_support::TempDir;

#endif
