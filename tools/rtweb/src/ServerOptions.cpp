#include "rtweb/ServerOptions.h"

#include <cstdlib>

namespace rtweb
{
  namespace
  {
    using Options = tools::Result<ServerOptions>;

    // A whole number from `low` to `high`, else empty.
    bool parseBoundedNumber(const std::string& text, unsigned long low, unsigned long high,
                            unsigned long& value)
    {
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
          text.size() > 9)
        return false;
      value = std::strtoul(text.c_str(), nullptr, 10);
      return value >= low && value <= high;
    }

    struct NumberOption
    {
      const char* flag;
      unsigned long low;
      unsigned long high;
    };

    std::string rangeText(const NumberOption& option)
    {
      return std::string(option.flag) + " takes a number from " + std::to_string(option.low) +
             " to " + std::to_string(option.high);
    }
  } // namespace

  std::string ListenAddress::text() const
  {
    return host + ":" + std::to_string(port);
  }

  tools::Result<ListenAddress> parseListenAddress(const std::string& text)
  {
    using Address = tools::Result<ListenAddress>;
    ListenAddress address;
    const std::string::size_type colon = text.rfind(':');
    const std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos && colon > 0)
      address.host = text.substr(0, colon);
    if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
      address.host = address.host.substr(1, address.host.size() - 2);
    unsigned long port = 0;
    if (!parseBoundedNumber(portText, 0, 65535, port))
      return Address::failure("--listen '" + text +
                              "' is not HOST:PORT with a port from 0 to 65535");
    address.port = static_cast<unsigned short>(port);
    return Address::success(address);
  }

  tools::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& args)
  {
    ServerOptions options;
    const NumberOption maxClients{"--max-clients", 1, 1024};
    const NumberOption maxStreams{"--max-streams", 1, 256};
    const NumberOption callTimeout{"--call-timeout", 100, 600000};
    const NumberOption refresh{"--refresh", 100, 60000};
    for (std::size_t i = 0; i < args.size(); ++i)
      {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help")
          {
            options.help = true;
            continue;
          }
        if (arg == "--version")
          {
            options.version = true;
            continue;
          }
        if (arg == "--control")
          {
            options.control = true;
            continue;
          }
        const bool takesValue = arg == "--listen" || arg == "-n" || arg == "--nameserver" ||
                                arg == maxClients.flag || arg == maxStreams.flag ||
                                arg == callTimeout.flag || arg == refresh.flag;
        if (!takesValue)
          return Options::failure("unknown argument '" + arg + "' (see --help)");
        if (i + 1 == args.size())
          return Options::failure(arg + " needs a value (see --help)");
        const std::string& value = args[++i];
        unsigned long number = 0;
        if (arg == "--listen")
          {
            const tools::Result<ListenAddress> listen = parseListenAddress(value);
            if (!listen.ok())
              return Options::failure(listen.error());
            options.listen = listen.value();
          }
        else if (arg == "-n" || arg == "--nameserver")
          {
            const tools::Result<rtctl::NameServerAddress> server =
              rtctl::parseNameServerAddress(value);
            if (!server.ok())
              return Options::failure(arg + ": " + server.error());
            options.nameServers.push_back(server.value());
          }
        else
          {
            const NumberOption& option = arg == maxClients.flag    ? maxClients
                                         : arg == maxStreams.flag  ? maxStreams
                                         : arg == callTimeout.flag ? callTimeout
                                                                   : refresh;
            if (!parseBoundedNumber(value, option.low, option.high, number))
              return Options::failure(rangeText(option) + ", not '" + value + "'");
            if (&option == &maxClients)
              options.maxClients = number;
            else if (&option == &maxStreams)
              options.maxStreams = number;
            else if (&option == &callTimeout)
              options.callTimeout = std::chrono::milliseconds(number);
            else
              options.refresh = std::chrono::milliseconds(number);
          }
      }
    if (options.nameServers.empty())
      options.nameServers.push_back(rtctl::parseNameServerAddress("localhost").value());
    return Options::success(options);
  }

  std::string helpText()
  {
    return "Usage: rtweb [OPTION]...\n"
           "Serves a running system of RT components to a browser.\n"
           "It reads the naming services and shows the system's graph and states,\n"
           "the live images of its image ports and its stepwise masters; with\n"
           "--control also their controls.\n"
           "\n"
           "Options:\n"
           "  --listen HOST:PORT    address to serve on (default: 127.0.0.1:8080)\n"
           "  -n, --nameserver HOST[:PORT]\n"
           "                        a naming service to read (default: localhost:2809);\n"
           "                        may be given more than once\n"
           "  --control             allow actions: activate, deactivate, reset,\n"
           "                        connect, disconnect, stepping (default: read-only)\n"
           "  --max-clients N       connections served at once, 1 to 1024 (default: 32);\n"
           "                        one more is answered 503\n"
           "  --max-streams N       image streams and snapshots at once, 1 to 256\n"
           "                        (default: 8); one more is answered 503\n"
           "  --call-timeout MS     bound of every remote call, 100 to 600000 (default:\n"
           "                        3000); a component that does not answer in time is\n"
           "                        shown as not answering\n"
           "  --refresh MS          how often the system is read for the change feed,\n"
           "                        100 to 60000 (default: 1000)\n"
           "  -h, --help            this text\n"
           "      --version         the program's version\n"
           "\n"
           "Pages and API (PATH is a component path such as\n"
           "localhost:2809/host.host_cxt/imgsend0.rtc, PORT a port name):\n"
           "  GET  /                          the page\n"
           "  GET  /api/system                components, ports, connections, states and\n"
           "                                  step status as JSON\n"
           "  GET  /api/events                server-sent events: the system each time\n"
           "                                  it changes\n"
           "  GET  /snapshot/PATH:PORT.jpg    the port's next image as JPEG\n"
           "  GET  /stream/PATH:PORT.mjpg     the port's images as multipart MJPEG\n"
           "       ?quality=1..100 (default 80), ?width=16..7680 (scaled down only),\n"
           "       ?normalize=off|on|jet|turbo|... (deep images, as frame_view's)\n"
           "  POST /api/action                with --control: a JSON action\n"
           "       {\"action\": \"activate\"|\"deactivate\"|\"reset\", \"path\": PATH}\n"
           "       {\"action\": \"connect\", \"from\": PATH:PORT, \"to\": PATH:PORT}\n"
           "       {\"action\": \"disconnect\", \"from\": PATH:PORT, \"to\": PATH:PORT}\n"
           "       {\"action\": \"pause\"|\"resume\"|\"step\", \"path\": PATH}\n"
           "       {\"action\": \"run\", \"path\": PATH, \"steps\": N}\n"
           "\n"
           "Requests are bounded: headers 8 KiB, bodies 64 KiB, 10 s to send a request.\n"
           "\n"
           "Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot serve, 2 for a\n"
           "usage error.\n";
  }
} // namespace rtweb
