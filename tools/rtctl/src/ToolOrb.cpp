#include "detail/ToolOrb.h"

#include <vector>

namespace rtctl
{
  namespace detail
  {
    ToolOrb::ToolOrb(const char* programName, unsigned long callTimeoutMs,
                     unsigned long connectTimeoutMs, unsigned long messageLimit)
    {
      const std::string callTimeout = std::to_string(callTimeoutMs);
      const std::string connectTimeout = std::to_string(connectTimeoutMs);
      const std::string limit = std::to_string(messageLimit);
      const char* options[][2] = {{"clientCallTimeOutPeriod", callTimeout.c_str()},
                                  {"clientConnectTimeOutPeriod", connectTimeout.c_str()},
                                  {"supportPerThreadTimeOut", "1"},
                                  {"giopMaxMsgSize", limit.c_str()},
                                  {nullptr, nullptr}};
      int argc = 1;
      std::vector<char> program(programName,
                                programName + std::char_traits<char>::length(programName) + 1);
      char* argv[] = {program.data(), nullptr};
      m_orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
    }

    ToolOrb::~ToolOrb()
    {
      m_orb->destroy();
    }
  } // namespace detail
} // namespace rtctl
