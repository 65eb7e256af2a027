#include "detail/OrbOptions.h"

#include <coil/stringutil.h>

#include <algorithm>
#include <sstream>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      // Messages up to 256 MiB, so that a 4K RGB image travels inline.
      const char* const maxMessageSizeOption = "-ORBgiopMaxMsgSize";
      const char* const maxMessageSize = "268435456";
      const char* const allInterfaces = "all:";

      std::string masterEndpoint(const coil::Properties& config)
      {
        std::string address = config.getProperty("corba.master_manager");
        std::string::size_type colon = address.rfind(':');
        std::string port = colon == std::string::npos ? "2810" : address.substr(colon + 1);
        return ":" + port;
      }

      void addEndpoints(std::vector<std::string>& endpoints, const std::string& list)
      {
        for (std::string endpoint : coil::split(list, ",", true))
          {
            coil::normalize(endpoint);
            if (endpoint.find(':') == std::string::npos)
              endpoint += ":";
            if (std::find(endpoints.begin(), endpoints.end(), endpoint) == endpoints.end())
              endpoints.push_back(endpoint);
          }
      }
    }

    std::vector<std::string> orbEndpoints(const coil::Properties& config)
    {
      std::vector<std::string> endpoints;
      if (coil::toBool(config.getProperty("manager.is_master"), "YES", "NO", false))
        addEndpoints(endpoints, masterEndpoint(config));
      addEndpoints(endpoints, config.getProperty("corba.endpoints"));
      addEndpoints(endpoints, config.getProperty("corba.endpoint"));
      return endpoints;
    }

    std::vector<std::string> orbArguments(const coil::Properties& config)
    {
      std::vector<std::string> args;
      std::istringstream extra(config.getProperty("corba.args"));
      for (std::string word; extra >> word;)
        args.push_back(word);

      if (std::find(args.begin(), args.end(), maxMessageSizeOption) == args.end())
        {
          args.push_back(maxMessageSizeOption);
          args.push_back(maxMessageSize);
        }
      for (const std::string& endpoint : orbEndpoints(config))
        {
          if (endpoint == allInterfaces)
            {
              args.push_back("-ORBendPointPublish");
              args.push_back("all(addr)");
            }
          else
            {
              args.push_back("-ORBendPoint");
              args.push_back("giop:tcp:" + endpoint);
            }
        }
      return args;
    }
  }
}
