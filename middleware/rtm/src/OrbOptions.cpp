#include "detail/OrbOptions.h"
#include "detail/ReleasedBehaviour.h"

#include <coil/stringutil.h>

#include <algorithm>
#include <sstream>

namespace RTC
{
  namespace detail
  {
    namespace
    {
      struct OrbDefault
      {
        const char* option;
        const char* value;
      };

      const char* const messageLimitOption = "-ORBgiopMaxMsgSize";
      // Options every ORB gets unless "corba.args" sets them itself.
      const OrbDefault orbDefaults[] = {
        // Messages up to 256 MiB, so that a 4K RGB image travels inline.
        {messageLimitOption, "268435456"},
        // The first call on a new object reference goes out at once,
        // without a round trip before it that checks the object's type: a
        // stepping master gets a new context reference from every
        // participant in every step. A wrong or vanished object is still
        // reported, by the call itself.
        {"-ORBverifyObjectExistsAndType", "0"},
      };
      const char* const allInterfaces = "all:";

      // The master's manager port on the host that corba.master_manager
      // names: "localhost:2810" listens on the loopback interface only, and
      // only an empty host (":2810") means every interface. A value without
      // a port names a host on the default port.
      std::string masterEndpoint(const coil::Properties& config)
      {
        std::string address = config.getProperty("corba.master_manager");
        if (address.find(':') == std::string::npos)
          address += ":2810";
        return address;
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
    } // namespace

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

      const bool releasedLimit = behavesAsReleased("default-message-limit");
      for (const OrbDefault& setting : orbDefaults)
        if (std::find(args.begin(), args.end(), setting.option) == args.end() &&
            !(releasedLimit && setting.option == messageLimitOption))
          {
            args.push_back(setting.option);
            args.push_back(setting.value);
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
  } // namespace detail
} // namespace RTC
