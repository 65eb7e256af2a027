// An Xvfb server of the test's own on a free display number (no TCP
// listener), ended by its pid; and the X tools the image tests look
// through: the list of viewable windows and a screenshot.
#ifndef TESTS_IMAGE_SUPPORT_VIRTUALDISPLAY_H
#define TESTS_IMAGE_SUPPORT_VIRTUALDISPLAY_H

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace image_test
{
  // Runs a tool to its end; its standard output, or throws when it fails.
  inline std::string runTool(const std::string& program, const std::vector<std::string>& args)
  {
    ChildOptions options;
    options.args = args;
    ChildProcess tool(program, options);
    boost::optional<int> status = tool.waitExit(std::chrono::seconds(60));
    if (!status || *status != 0)
      throw std::runtime_error(program + " failed: " + tool.text(ChildProcess::Stream::Stderr));
    return tool.text();
  }

  struct XWindow
  {
    std::string name;
    cv::Rect area; // on the screen
  };

  class VirtualDisplay
  {
  public:
    // The number is claimed through the server's own lock file, which it
    // creates before its socket: of two servers started on one number only
    // one goes on, and the lock tells which. Nothing of another server is
    // ever removed here. The numbers lie far above those that servers
    // numbered by -displayfd take (the lowest free ones): those lock
    // nothing, and one that loses a number to another replaces and drops
    // that server's socket.
    explicit VirtualDisplay(int width = 2560, int height = 1600)
    {
      for (int attempt = 0; attempt < 20; ++attempt)
        {
          const int number = 200 + static_cast<int>((::getpid() * 7 + attempt * 13) % 700);
          ChildOptions options;
          options.args = {":" + std::to_string(number), "-screen", "0",
                          std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                          "tcp",
                          // Without it the server resets each time its last
                          // client leaves (a screenshot tool, say) and drops
                          // a client that connects meanwhile.
                          "-noreset"};
          m_server.reset(new ChildProcess("Xvfb", options));
          if (waitForSocket(number))
            {
              m_name = ":" + std::to_string(number);
              return;
            }
        }
      throw std::runtime_error("Xvfb did not start: " + m_server->report());
    }

    // The server is asked to end so that it removes its lock and socket;
    // only a server that does not end is killed (by ChildProcess).
    ~VirtualDisplay()
    {
      if (m_server)
        {
          m_server->signal(SIGCONT);
          m_server->signal(SIGTERM);
          m_server->waitExit(std::chrono::seconds(5));
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", the value of DISPLAY.
    const std::string& name() const { return m_name; }

    // What became of the server and what it said last, for a failure
    // message.
    std::string report() const { return m_server->report(); }

    // Sends signum to the server: SIGSTOP makes a display that does not
    // answer, SIGCONT lets it go on. False when there is no server.
    bool signalServer(int signum) { return m_server && m_server->signal(signum); }

    // Windows of that name that are mapped and viewable.
    std::vector<XWindow> viewableWindows(const std::string& windowName) const
    {
      std::vector<XWindow> found;
      std::istringstream tree(runTool("xwininfo", {"-display", m_name, "-root", "-tree"}));
      const std::regex entry("^\\s*(0x[0-9a-f]+) \"(.*)\":");
      std::string line;
      std::smatch match;
      while (std::getline(tree, line))
        if (std::regex_search(line, match, entry) && match[2].str() == windowName)
          {
            std::string info;
            try
              {
                info = runTool("xwininfo", {"-display", m_name, "-id", match[1].str()});
              }
            catch (const std::runtime_error&)
              {
                // Gone between the listing and the query: a viewer that
                // re-creates its window, say. xwininfo words that in many
                // ways, depending on which of its requests met it; a tool
                // that does not work at all has failed the listing above.
                continue;
              }
            if (info.find("Map State: IsViewable") == std::string::npos)
              continue;
            found.push_back(
              XWindow{windowName, cv::Rect(field(info, "Absolute upper-left X"),
                                           field(info, "Absolute upper-left Y"),
                                           field(info, "Width"), field(info, "Height"))});
          }
      return found;
    }

    // The whole screen, BGR. Taken as a binary PPM and read here, which
    // keeps the image codecs (and their own threads) out of the tests.
    cv::Mat screenshot() const
    {
      TempDir dir("screenshot");
      const std::string file = dir.file("screen.ppm");
      runTool("import", {"-display", m_name, "-window", "root", "-depth", "8", "ppm:" + file});
      std::ifstream in(file, std::ios::binary);
      std::string magic;
      int width = 0, height = 0, maxValue = 0;
      in >> magic >> width >> height >> maxValue;
      in.get();
      if (magic != "P6" || maxValue != 255 || width <= 0 || height <= 0)
        throw std::runtime_error("import wrote no 8-bit PPM");
      cv::Mat rgb(height, width, CV_8UC3);
      in.read(reinterpret_cast<char*>(rgb.data), static_cast<std::streamsize>(rgb.total() * 3));
      if (!in)
        throw std::runtime_error("the screenshot is truncated");
      cv::Mat bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      return bgr;
    }

  private:
    // True when a client can connect to the display's socket: the file
    // appears when the server binds it, a moment before it listens.
    static bool socketAccepts(int number)
    {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      path.copy(address.sun_path, sizeof address.sun_path - 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0)
        return false;
      const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return connected;
    }

    // The pid in the display's lock file; 0 when there is none.
    static long lockOwner(int number)
    {
      std::ifstream lockFile("/tmp/.X" + std::to_string(number) + "-lock");
      long pid = 0;
      lockFile >> pid;
      return pid;
    }

    // True once this server holds the number's lock and accepts clients;
    // false as soon as it has ended (the number was taken).
    bool waitForSocket(int number)
    {
      return test_support::eventuallyWhileRunning(
        {m_server.get()},
        [&] { return lockOwner(number) == m_server->pid() && socketAccepts(number); },
        std::chrono::seconds(30), std::chrono::milliseconds(20));
    }

    static int field(const std::string& info, const std::string& label)
    {
      std::smatch match;
      if (!std::regex_search(info, match, std::regex(label + ":\\s+(-?[0-9]+)")))
        throw std::runtime_error("xwininfo gave no " + label);
      return std::stoi(match[1].str());
    }

    std::unique_ptr<ChildProcess> m_server;
    std::string m_name;
  };
} // namespace image_test

#endif // TESTS_IMAGE_SUPPORT_VIRTUALDISPLAY_H
